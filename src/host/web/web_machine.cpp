#include "host/web/web_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/menu_overlay.h"
#include "host/web/web_host.h"
#include "machine/font.h"

namespace kal {

WebMachine::WebMachine(const MachineOptions& options, const WindowOptions& window, const std::string& store,
                       const Settings& kept)
    : MachineHost(options), host_(std::make_unique<Host>(*this, options, window, kept)) {
  Host& h = *host_;
  h.foreground = Rgba(PhosphorColour(h.settings.Colour()));
  h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  h.originMs = emscripten_get_now();
  kal_host_init(this, options.dataDir.c_str(), store.c_str());
  kal_host_volume(Volume());
  kal_host_store_open();  // reported on the page when it fails; the game then starts without
  Listen();
  // A run kept for the board keeps the headless machine's clock, paced to real time, as the
  // window's recorded runs do: its replay is then the same run, early frames and all.
  if (window.steadyClock) h.clock.StartVirtual(MachineClock::kSteadyLeadUs);
  SetEarlyFrames(window.earlyFrames);
  // Start-up took real time; the machine's own time starts now.
  h.originMs = emscripten_get_now();
  h.lastYieldUs = 0;
}

WebMachine::~WebMachine() {
  WebMachine::OnStop();
  emscripten_html5_remove_all_event_listeners();
  kal_host_gone();
}

void WebMachine::LoadScript(std::string_view text) {
  LoadInputScript(text);
  Host& h = *host_;
  if (!h.clock.Virtual()) {
    h.clock.StartVirtual(MachineClock::kLeadUs);
    h.originMs = emscripten_get_now();
  }
  SetEarlyFrames(false);  // the headless run's frames, on its grid
}

void WebMachine::ShowEnd(int code) {
  OnStop();
  kal_host_end(code);
}

void WebMachine::ShowRefused(int code) {
  kal_host_end(code);
}

// Real time since the machine's time 0, less the time it stood still.
uint64_t WebMachine::RealUs() const {
  return RealUsAt(emscripten_get_now());
}

uint64_t WebMachine::RealUsAt(double nowMs) const {
  if (host_->stillFromMs > 0) nowMs = std::min(nowMs, host_->stillFromMs);
  const uint64_t us = WholeUs(nowMs - host_->originMs);
  return us > host_->heldUs ? us - host_->heldUs : 0;
}

// Hands the tab to the browser for this long (0: just long enough for its pending work). A
// resting machine also wakes for host input.
void WebMachine::Sleep(uint64_t us, bool wakeOnInput) {
  kal_host_sleep(double(us) / 1000.0, wakeOnInput ? 1 : 0);
  host_->lastYieldUs = RealUs();
}

uint64_t WebMachine::ClockUs() const {
  return host_->clock.Read(RealUs());
}

// The clock's rules are the window's (host/machine_clock.h); a game that computes for long still
// lets the page breathe.
void WebMachine::Advance(uint64_t us) {
  Host& h = *host_;
  // On the steady clock the calls between two looks at the page cannot run too far ahead of real
  // time (the lead is twenty of those milliseconds): the clock only moves.
  if (h.clock.BetweenLooks(us)) {
    h.clock.WaitedUntil(h.clock.Floor() + us);
    return;
  }
  const uint64_t real = RealUs();
  if (const auto rest = h.clock.Advance(real, us)) {
    Sleep(*rest - real, false);
  } else if (real - h.lastYieldUs > kYieldEveryUs) {
    Sleep(0, false);
  }
}

void WebMachine::WaitUntil(uint64_t us) {
  Host& h = *host_;
  for (;;) {
    const uint64_t real = RealUs();
    if (real >= us) break;
    Sleep(us - real, false);
  }
  if (h.clock.Virtual()) {
    h.clock.WaitedUntil(us);
  } else if (RealUs() - h.lastYieldUs > kYieldEveryUs) {
    Sleep(0, false);  // a machine that is behind its clock never waits, but the page must
  }
  Heartbeat(ClockUs());
}

// A frame's wait that the player may cut short: asleep until us, or back as soon as an input
// handler (or a pad's button) wakes the tab, for PollHost to hand the input in; the machine then
// decides whether the frame starts.
// On the steady clock the wait ends where the news came: the clock moves to that moment of real
// time (at least a microsecond on, so that the machine hears what came, and never past us), which
// the recording keeps as the time of the input and of the frame's early start.
void WebMachine::WaitUntilOrInput(uint64_t us) {
  Host& h = *host_;
  if (FrameRateFixed()) return WaitUntil(us);
  const uint64_t real = RealUs();
  if (real < us) Sleep(us - real, true);
  h.clock.NewsCame(RealUs(), us);
  Heartbeat(ClockUs());
}

void WebMachine::Heartbeat(uint64_t now) {
  Host& h = *host_;
  if (now - h.lastBeatUs < kHeartbeatUs) return;
  h.lastBeatUs = now;
  kal_host_audio_clock(double(now));
}

// The event handlers queue input as it comes; here the releases the game has now seen go, the
// pads are read, and a tab away from the player stands still.
void WebMachine::PollHost() {
  Host& h = *host_;
  if (h.stopped) return;
  if (!h.clock.LookDue()) return;  // on the steady clock, once a MachineClock::kSteadyLookUs
  h.keys.Poll();
  h.pointer.Poll();
  ReadPads();
  if (h.pageMenu) StandStill(kPageMenu);
  if (h.settings.Now().pauseOnFocusLoss && (h.hidden || h.blurred)) StandStill(h.hidden ? kHidden : kBlurred);
  if (WaitsForTypedKeys() != h.typing) {
    h.typing = !h.typing;
    kal_host_typing(h.typing ? 1 : 0);  // a touch screen offers its letters meanwhile
  }
  const uint64_t real = RealUs();
  h.menuActions.Poll(*this, real);
  h.machineKeys.Tick(real);
  if (h.menuWanted) StandStillInMenu();
  // The guard's note comes and goes whether or not the game draws meanwhile.
  if (h.escGuard.Note().empty() == h.escNoteShown) ShowMenu();
}

// Stands the PC still while the predicate holds: no frames, no ticks, the speaker held, the
// process asleep but for the browser's events. The time it stood is held back from the clock, so
// the machine goes on from the very microsecond it stopped at; the page hears why, and the
// clock, frames and ticks at both ends.
template <typename While, typename Meanwhile>
void WebMachine::HoldStill(int why, uint64_t everyMs, While&& still, Meanwhile&& meanwhile) {
  Host& h = *host_;
  const double from = emscripten_get_now();
  h.stillFromMs = from;
  kal_host_paused(1, why, double(h.clock.Read(RealUsAt(from))), double(FrameCount()), double(TickCount()));
  // Input meanwhile is not the game's; the page's close (another tab) still ends the run.
  while (still() && !h.stopped && !h.closeAsked) {
    kal_host_sleep(double(everyMs), 1);
    meanwhile();
  }
  // Whole microseconds of both ends, so that the clock reads at the end what it read at the start.
  const double to = emscripten_get_now();
  h.stillFromMs = 0;
  h.heldUs += WholeUs(to - h.originMs) - WholeUs(from - h.originMs);
  const uint64_t back = h.clock.Read(RealUsAt(to));
  h.lastYieldUs = RealUsAt(to);
  h.pads.Restart(back);
  h.lastBeatUs = 0;
  kal_host_paused(0, why, double(back), double(FrameCount()), double(TickCount()));
}

// The tab hidden, the window without the focus, or the page's own menu open: the PC stands still
// where it is until the player is back.
void WebMachine::StandStill(int why) {
  Host& h = *host_;
  HoldStill(
      why, kAwayCheckMs,
      [&] { return h.pageMenu || (h.settings.Now().pauseOnFocusLoss && (h.hidden || h.blurred)); }, [] {});
}

void WebMachine::Present(bool frameEnd) {
  Host& h = *host_;
  if (frameEnd) h.Looked();
  if (h.stopped) return;
  Surface& s = gfx();
  const bool open = s.IsOpen();
  int vw = 0, vh = 0;
  kal_host_view_size(&vw, &vh);
  vw = std::clamp(vw, 1, kMaxView), vh = std::clamp(vh, 1, kMaxView);
  const bool resized = vw != h.viewW || vh != h.viewH;
  if (!resized && s.ChangeCount() == h.pictureChange && open == h.pictureOpen) return;
  h.pictureChange = s.ChangeCount();
  const bool full =
      resized || open != h.pictureOpen || (open && (s.Width() != h.width || s.Height() != h.height));
  h.pictureOpen = open;
  if (open) h.width = s.Width(), h.height = s.Height();
  if (full) {
    // Only when the page's box or the screen mode changed, never from one frame to the next.
    h.viewW = vw, h.viewH = vh;
    h.picture.assign(std::size_t(vw) * std::size_t(vh), kBlack);
    h.scaler.Configure(h.width, h.height, vw, vh, h.settings.Now().scale);
  }
  PageScaler::Damage damage;
  if (open) {
    damage = h.scaler.Draw(s.ShownPixels(), h.picture.data(), vw * 4, full);
  } else {  // a closed screen shows black
    std::fill(h.picture.begin(), h.picture.end(), kBlack);
    damage.count = 1;
    damage.rects[0] = {0, 0, vw, vh};
  }
  DrawEscNote(damage);
  if (damage.count == 0) return;
  static_assert(sizeof(view::Rect) == 4 * sizeof(int));
  const auto last = h.scaler.Last();
  kal_host_picture(h.picture.data(), vw, vh, &damage.rects[0].x, damage.count, open ? last.data() : nullptr,
                   h.width, h.height);
}

// The game polls and nothing happened: rest until the machine's next tick or script action, or
// until host input comes. On the virtual clock the call's own cost already moved the time.
void WebMachine::Idle() {
  Host& h = *host_;
  h.Looked();
  if (h.clock.Virtual()) return;
  const uint64_t now = ClockUs();
  const uint64_t deadline = std::max(NextWakeUs(), now);
  Sleep(deadline - now, true);
  Heartbeat(ClockUs());
}

void WebMachine::OnSpeakerChange(const SpeakerChange& change) {
  kal_host_speaker(double(change.timeUs), change.divisor);
}

void WebMachine::ToggleFullscreen() {
  host_->SwitchFullscreen();  // inside the key's handler, where the browser allows it
}

void WebMachine::OnStop() {
  Host& h = *host_;
  if (h.stopped) return;
  kal_host_flush();  // the last picture stays on the page
  if (h.pointer.IsCaptured()) {
    h.pointer.Captured(false);
    emscripten_exit_pointerlock();
    kal_host_pointer(0);
  }
  kal_host_audio_stop();
  h.stopped = true;
}

// ---- the machine menu ----

void WebMachine::OnMenuKey() {
  host_->menuWanted = true;
}

// The page's Menu button: it opens the menu, and closes it again.
void WebMachine::OpenMenu() {
  Host& h = *host_;
  if (h.stopped) return;
  if (h.menu.IsOpen()) {
    TakeMenu(MenuAction::Close);
    return;
  }
  h.menuWanted = true;
  kal_host_wake();
}

// The Esc guard's note over what the scaler just drew, in the damage.
void WebMachine::DrawEscNote(PageScaler::Damage& d) {
  Host& h = *host_;
  const std::string_view note = h.escGuard.Note();
  h.escNoteShown = !note.empty();
  if (note.empty() || h.viewW <= 0 || h.viewH <= 0) return;
  const view::Rect r = DrawNote(note, h.picture.data(), h.viewW * 4, h.viewW, h.viewH, h.foreground, kBlack);
  if (d.count < PageScaler::Damage::kMax) {
    d.rects[d.count++] = r;
  } else {
    d.count = 1;
    d.rects[0] = {0, 0, h.viewW, h.viewH};
  }
}

// The last picture at the canvas's size, the menu (or the guard's note) over it, the whole canvas
// at once.
void WebMachine::ShowMenu() {
  Host& h = *host_;
  if (h.viewW <= 0 || h.viewH <= 0) return;
  const auto last = h.scaler.Last();
  h.scaler.Draw(last, h.picture.data(), h.viewW * 4, true);
  if (h.menu.IsOpen()) {
    const MenuLayout l = LayOutMenu(h.menu, h.viewW, h.viewH);
    DrawMenu(h.menu, l, h.picture.data(), h.viewW * 4, h.foreground, kBlack);
    kal_host_menu_rows(l.panel.x, l.panel.w, l.rowsY, l.rowH, l.rows, l.textX, kGlyphSize * l.scale);
  } else {
    PageScaler::Damage unused;
    DrawEscNote(unused);
  }
  const view::Rect whole{0, 0, h.viewW, h.viewH};
  kal_host_picture(h.picture.data(), h.viewW, h.viewH, &whole.x, 1, last.data(), h.width, h.height);
}

// A tap the game sees, past the Esc guard: the menu's Send Esc, from the page's own menu.
void WebMachine::SendEsc() {
  Host& h = *host_;
  if (h.stopped) return;
  h.menuActions.Do(*this, h.menu, MenuAction::SendEsc, RealUs());
  kal_host_wake();
}

void WebMachine::MenuInputNow(int input) {
  Host& h = *host_;
  if (!h.menu.IsOpen() || input < 0 || input > int(MenuInput::Clear)) return;
  TakeMenu(h.menu.Press(static_cast<MenuInput>(input)));
}

void WebMachine::MenuKey(HostKey key, bool repeat) {
  TakeMenu(MenuKeyDown(host_->menu, key, repeat));
}

// The pads' buttons pressed since the last reading drive the open menu as the window's do.
void WebMachine::MenuPads() {
  Host& h = *host_;
  std::array<PadState, kPads> states;
  if (!h.ReadPads(states)) return;
  const uint32_t pressed = h.pads.Read(states, Keys(), ClockUs()).pressed;
  if (pressed == 0) return;
  TakeMenu(MenuPadsPressed(h.menu, pressed));
}

// What the menu changed reaches the machine at once (the settings' one way); an action closes it.
// Runs in the key's or the page's own handler, where the browser allows fullscreen.
void WebMachine::TakeMenu(MenuAction action) {
  Host& h = *host_;
  if (!(h.menu.Choices() == h.settings.ForMenu())) h.settings.Change(h.menu.Choices());
  if (action == MenuAction::None) {
    ShowMenu();
    return;
  }
  if (action == MenuAction::SendGame) {
    kal_host_send_game();  // the page sends it, as its button does
  } else {
    h.menuActions.Do(*this, h.menu, action, RealUs());
  }
  h.menu.Close();
  kal_host_wake();
}

// The phosphor or the scaling changed: the scaler starts afresh, the picture it last drew drawn
// again with them. The Esc guard is the tab's, on the player's key path.
void WebMachine::ShowSettings() {
  Host& h = *host_;
  h.escGuard.SetOn(h.settings.Now().escGuard);
  h.foreground = Rgba(PhosphorColour(h.settings.Colour()));
  h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  if (h.viewW <= 0) return;
  const auto last = h.scaler.Last();
  const std::vector<uint8_t> page(last.begin(), last.end());
  h.scaler.Configure(h.width, h.height, h.viewW, h.viewH, h.settings.Now().scale);
  std::fill(h.picture.begin(), h.picture.end(), kBlack);
  if (!page.empty()) h.scaler.Draw(page, h.picture.data(), h.viewW * 4, true);
}

// The PC stands still while the menu is open, as it does while the tab is away; the pads are
// read often while one is there, the keyboard and the page's clicks come as events.
void WebMachine::StandStillInMenu() {
  Host& h = *host_;
  h.menuWanted = false;
  if (h.stopped) return;
  ReleaseAll();
  // A recording played keeps the speed it started with: a new one waits for the next start.
  h.menu.Open(h.settings.ForMenu(), FrameRateFixed());
  kal_host_menu(1);
  ShowMenu();
  HoldStill(
      kInMenu, kMenuPadsEveryMs, [&] { return h.menu.IsOpen(); }, [&] { MenuPads(); });
  h.menu.Close();
  h.pads.Hush();
  kal_host_menu(0);
  h.viewW = 0;  // the game's own picture again, whole, at the next presentation
  Present(false);
}

}  // namespace kal

void kal::WebMachine::OfferGame(bool on) {
  kal_host_offer(on ? 1 : 0);
}

extern "C" {
// The run's recording so far, for the page to send to the online board; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kal_page_game(void* machine) {
  static std::string game;
  game = static_cast<kal::WebMachine*>(machine)->RecordingSoFar();
  return game.c_str();
}
}
