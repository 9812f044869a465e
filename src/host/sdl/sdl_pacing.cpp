// The window's pacing: the machine clock on real time (or the steady clock), the waits, and the
// rests of a game that polls and finds nothing, sleeping on the display connection.
#include <algorithm>

#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"

namespace kal {

namespace {
constexpr uint64_t kPumpUs = 50000;  // a long wait still answers the window manager this often
}  // namespace

uint64_t SdlMachine::ClockUs() const {
  return host_->machineClock.Read(host_->clock.Us());
}

// The clock the window's own pacing (the display's rate) is measured on: real time.
uint64_t SdlMachine::PaceUs() const {
  return host_->machineClock.Virtual() ? host_->clock.Us() : ClockUs();
}

void SdlMachine::Advance(uint64_t us) {
  Host& h = *host_;
  if (const auto rest = h.machineClock.Advance(h.clock.Us(), us)) h.clock.SleepUntil(*rest);
}

// Loading takes no real time: when a file call puts the machine clock ahead, real time is taken
// to have caught up at once instead of being waited for.
void SdlMachine::AdvanceFile(uint64_t us) {
  Host& h = *host_;
  if (const uint64_t skip = h.machineClock.AdvanceFile(h.clock.Us(), us)) h.clock.Skip(skip);
}

void SdlMachine::WaitUntil(uint64_t us) {
  Host& h = *host_;
  h.audio.Rest();
  for (;;) {
    const uint64_t now = PaceUs();
    if (now >= us) break;
    uint64_t until = std::min(us, now + kPumpUs);
    // A picture held back by the display's rate is shown when its time comes.
    if (h.window != nullptr && PictureChanged()) {
      const uint64_t showAt = h.lastPresentUs + h.displayPeriodUs;
      if (showAt <= now) {
        PresentNow();
        continue;
      }
      until = std::min(until, showAt);
    }
    h.clock.SleepUntil(until);
    // Events stay queued for the next poll; pumping keeps the window manager's pings answered.
    if (h.window != nullptr && until == now + kPumpUs) PumpDisplay(h.display);
  }
  h.machineClock.WaitedUntil(us);
}

// A frame's wait that the player may cut short: asleep on the display connection, back at the
// first news for the machine to look at (PollHost takes it), or when us comes. On the steady clock
// the wait ends where the news came: the machine's clock moves to that moment of real time (at
// least a microsecond on, so that the machine hears what came, and never past us), which the
// recording keeps as the time of the input and of the frame's early start.
void SdlMachine::WaitUntilOrInput(uint64_t us) {
  Host& h = *host_;
  if (h.window == nullptr) return WaitUntil(us);
  h.audio.Rest();
  for (;;) {
    const uint64_t now = PaceUs();
    if (now >= us) break;
    uint64_t until = us;
    if (PictureChanged()) {  // a picture held back by the display's rate, as WaitUntil shows it
      const uint64_t showAt = h.lastPresentUs + h.displayPeriodUs;
      if (showAt <= now) {
        PresentNow();
        continue;
      }
      until = std::min(until, showAt);
    }
    const bool news = SleepUntilNews(h.display, h.clock, until);
    h.lastPumpUs = h.clock.Us();
    if (news) {
      PumpDisplay(h.display);  // what woke us, into SDL's queue for PollHost
      h.machineClock.NewsCame(h.clock.Us(), us);
      return;
    }
  }
  h.machineClock.WaitedUntil(us);
}

// Sleeps until deadline or until the host has an event; true when an event came.
bool SdlMachine::WaitForEvent(uint64_t deadline) {
  Host& h = *host_;
  const uint64_t now = PaceUs();
  if (now >= deadline) return false;
  const uint64_t rest = deadline - now;
  if (h.window == nullptr || rest < 1000) {
    h.clock.SleepUntil(deadline);
    return false;
  }
  // Asleep on the display connection itself: no polling while nothing happens, and the next tick
  // to the microsecond. Without a connection to sleep on, SDL's own wait, whose timeout is in
  // whole milliseconds, rounded up: a tick at most a millisecond late, for one wake-up less.
  const bool event = h.display.fd >= 0 ? SleepUntilNews(h.display, h.clock, deadline)
                                       : SDL_WaitEventTimeout(nullptr, int((rest + 999) / 1000)) == 1;
  if (event && h.display.fd >= 0) PumpDisplay(h.display);  // what woke us, for PollHost
  h.lastPumpUs = h.clock.Us();                             // it has just asked the display server
  return event;
}

void SdlMachine::PresentDue(uint64_t now) {
  Host& h = *host_;
  if (h.window != nullptr && PictureChanged() && now >= h.lastPresentUs + h.displayPeriodUs) PresentNow();
}

// The game polls and nothing happened: sleep until the machine's next tick or script action, a
// host event, or the time a held-back picture may be shown, whichever comes first.
void SdlMachine::Idle() {
  Host& h = *host_;
  h.Looked();
  if (h.machineClock.Virtual()) {
    // The machine clock stays where it is, as on the headless machine; the host rests while the
    // machine is far enough ahead of real time, until it is level or an event comes.
    const uint64_t real = h.clock.Us();
    PresentDue(real);
    const uint64_t floor = h.machineClock.Floor();
    if (floor > real + h.machineClock.LeadUs() / 2) {
      uint64_t deadline = floor;
      if (h.window != nullptr && PictureChanged())
        deadline = std::min(deadline, h.lastPresentUs + h.displayPeriodUs);
      h.audio.Rest();
      WaitForEvent(deadline);
      PresentDue(h.clock.Us());
    }
    return;
  }
  const uint64_t now = ClockUs();
  PresentDue(now);
  uint64_t deadline = std::max(NextWakeUs(), now);
  if (h.window != nullptr && PictureChanged())
    deadline = std::min(deadline, h.lastPresentUs + h.displayPeriodUs);
  h.audio.Rest();
  WaitForEvent(deadline);
  PresentDue(PaceUs());
}

}  // namespace kal
