// Interrupt vectors, the ports, and the delivery of interrupts inside machine calls: every call
// takes its cost on the clock, then the host's news and whatever is due (timer ticks, input
// events, a close), in time order and never nested.
#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

namespace {

// A machine that fell more than a second behind its timer (the host was suspended) skips the
// missed ticks rather than firing them in one burst.
constexpr uint64_t kTickLagLimitUs = 1000000;

struct InterruptScope {
  explicit InterruptScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~InterruptScope() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// Ticks and frames fall on grids counted from clock 0, the same grids a backend can work out for
// itself when it sleeps until the next tick; those that passed before the first call are skipped.
void Machine::Impl::Start() {
  started = true;
  epochUs = 0;
  tickIndex = machine.ClockUs() * kPitHz / (65536ull * 1000000);
  nextTickUs = TickTimeUs(tickIndex + 1);
}

bool Machine::Impl::Hears(uint64_t now) const {
  if (heard && now == serviceEndUs) return false;  // the call before it took what there was
  if (waiting || frames == 0) return true;
  return now - frameStartUs >= 1000000 / static_cast<uint64_t>(options.fps);
}

bool Machine::Impl::Service() {
  if (!started) Start();
  lastClockUs = machine.ClockUs();
  serviceStartUs = lastClockUs;
  heard = Hears(serviceStartUs);
  std::atomic<bool>* request = options.closeRequest;
  if (request && request->load(std::memory_order_relaxed) && request->exchange(false)) QueueClose();
  machine.PollHost();
  // Most calls find nothing due: the quick questions first, the work only when there is some.
  const uint64_t now = machine.ClockUs();
  if (ScriptDue(now)) FireScript(now);
  if (replayNextUs <= now) FeedReplay(now);
  const bool any = DeliveryDue(now) && Deliver();
  lastClockUs = any ? machine.ClockUs() : now;
  serviceEndUs = lastClockUs;
  // A close waits while a file is open for writing: a file the game has begun to write (the table
  // with the name just confirmed) is finished and closed before the program may end, and the
  // close comes at the first call after that.
  if (closePending && !stopping && !inClose && !Writing()) {
    closePending = false;
    if (!closeHandler.fn) machine.ExitProgram(0);
    inClose = true;
    struct Reset {
      bool& f;
      ~Reset() { f = false; }
    } reset{inClose};
    closeHandler.fn(closeHandler.ctx);  // the game's Quit: it does not come back
  }
  return any;
}

bool Machine::Impl::Deliver() {
  bool any = false;
  for (;;) {
    const uint64_t now = machine.ClockUs();
    if (replaying && heard && replayNextUs <= now && DeliverReplayed(now)) {
      any = true;
      continue;
    }
    const bool inputDue = heard && queueCount > 0 && queue[queueHead].timeUs <= now;
    if (nextTickUs <= now && (!inputDue || nextTickUs <= queue[queueHead].timeUs)) {
      if (now - nextTickUs > kTickLagLimitUs) {
        tickIndex = (now - epochUs) * kPitHz / (65536ull * 1000000);
        nextTickUs = epochUs + TickTimeUs(tickIndex + 1);
        continue;
      }
      ++ticks;
      ++tickIndex;
      nextTickUs = epochUs + TickTimeUs(tickIndex + 1);
      Interrupt(vectors[kTickVector]);
    } else if (inputDue) {
      const InputEvent e = queue[queueHead];
      queueHead = (queueHead + 1) % kQueue;
      --queueCount;
      RunEvent(e);
    } else {
      break;
    }
    any = true;
  }
  if (any) idlePolls = 0;
  return any;
}

void Machine::Impl::Interrupt(const Handler& h) {
  if (!h.fn) return;
  InterruptScope scope(inInterrupt);
  h.fn(h.ctx);
}

void Machine::Impl::RunEvent(const InputEvent& e) {
  if (recorder) RecordInput(e);
  switch (e.kind) {
    case InputEvent::Kind::KeyByte:
      port60 = e.byte;  // held while the handler runs, and after, as the controller does
      Interrupt(vectors[kKeyboardVector]);
      break;
    case InputEvent::Kind::MouseMove:
      mouseX += e.dx;
      mouseY += e.dy;
      ClampMouse();
      break;
    case InputEvent::Kind::MouseButton: {
      const auto bit = static_cast<uint16_t>(1u << e.byte);
      buttons = static_cast<uint16_t>(e.down ? (buttons | bit) : (buttons & ~bit));
      break;
    }
    case InputEvent::Kind::Close:
      closePending = true;
      break;
  }
}

void Machine::Impl::QueueEvent(const InputEvent& e) {
  // A replayed game hears only its recording; closing the window still ends it.
  if (replaying && e.kind != InputEvent::Kind::Close) return;
  Enqueue(e);
}

void Machine::Impl::Enqueue(const InputEvent& e) {
  if (queueCount == kQueue) return;  // a flooded host loses input, as a full keyboard buffer does
  queue[(queueHead + queueCount) % kQueue] = e;
  ++queueCount;
}

void Machine::Impl::QueueClose() {
  QueueEvent({started ? machine.ClockUs() : 0, InputEvent::Kind::Close, 0, false, 0, 0});
}

bool MachineHost::Leaving() const {
  const Impl& s = *impl_;
  if (s.closePending || s.inClose || s.stopping) return true;
  for (std::size_t i = 0; i < s.queueCount; ++i)
    if (s.queue[(s.queueHead + i) % Impl::kQueue].kind == InputEvent::Kind::Close) return true;
  const std::atomic<bool>* request = s.options.closeRequest;
  return request != nullptr && request->load(std::memory_order_relaxed);
}

void MachineHost::HostClose() {
  impl_->QueueClose();
}

Handler Machine::GetVector(uint8_t n) {
  impl_->Enter(kCallCostUs);
  return impl_->vectors[n];
}

void Machine::SetVector(uint8_t n, Handler handler) {
  impl_->Enter(kCallCostUs);
  impl_->vectors[n] = handler;
}

uint8_t Machine::PortIn(uint16_t port) {
  impl_->Enter(kCallCostUs);
  return port == 0x60 ? impl_->port60 : 0xFF;
}

// 0x20 <- 0x20 is the end of interrupt: with one interrupt in flight at a time it releases
// nothing, and no other port listens. The call still takes its time.
void Machine::PortOut(uint16_t, uint8_t) {
  impl_->Enter(kCallCostUs);
}

}  // namespace kal
