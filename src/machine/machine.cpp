// The machine model both backends share: interrupt vectors and their delivery inside machine calls,
// the keyboard controller and BIOS buffer, the mouse driver, the timer tick, the speaker, the frame
// clock, random numbers, the console and the stops. The DOS files are in machine_files.cpp.
#include "machine/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "machine/machine_host.h"
#include "machine/machine_impl.h"
#include "machine/png_file.h"
#include "machine/wav_file.h"

namespace kal {

namespace {

// Tick k of the 8253 timer's channel 0 at 1193181 / 65536 Hz, in whole microseconds.
uint64_t TickTimeUs(uint64_t k) {
  return k * 65536 * 1000000 / Machine::kPitHz;
}

// A busy wait keeps its first few polls awake: a frame's own few mouse questions never rest.
constexpr int kIdleAfterPolls = 4;
// A machine that fell more than a second behind its timer (the host was suspended) skips the
// missed ticks rather than firing them in one burst.
constexpr uint64_t kTickLagLimitUs = 1000000;

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t ClockSeed() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(wall) ^ (static_cast<uint64_t>(mono) << 17);
}

struct InterruptScope {
  explicit InterruptScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~InterruptScope() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------- construction

Machine::Machine(const MachineOptions& options)
    : impl_(std::make_unique<Impl>(*this, options)), surface_(options.hercules) {
  Impl& s = *impl_;
  s.vectors[kKeyboardVector] = Handler{Impl::BiosHandler, impl_.get()};
  s.vectors[kTickVector] = Handler{Impl::TickNothing, nullptr};
  s.maxX = options.hercules ? 719 : 639;
  s.maxY = options.hercules ? 347 : 199;
  s.mouseX = (s.maxX + 1) / 2;
  s.mouseY = (s.maxY + 1) / 2;
  s.log.reserve(1 << 16);
  s.shown.reserve(720 * 348);
  s.random = options.seed ? *options.seed : ClockSeed();
  if (s.options.fps < 1) s.options.fps = 60;
}

Machine::~Machine() {
  for (OpenFile& f : impl_->files) {
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
  }
  const MachineOptions& o = impl_->options;
  if (!o.wavPath.empty() && !impl_->WriteWav(o.wavPath))
    impl_->Err() << "kaldreon: could not write " << o.wavPath.string() << "\n";
}

std::ostream& Machine::Impl::Out() const {
  return options.out ? *options.out : std::cout;
}

std::ostream& Machine::Impl::Err() const {
  return options.err ? *options.err : std::cerr;
}

// ---------------------------------------------------------------- delivery

// Ticks and frames fall on grids counted from clock 0, the same grids a backend can work out for
// itself when it sleeps until the next tick; those that passed before the first call are skipped.
void Machine::Impl::Start() {
  started = true;
  epochUs = 0;
  tickIndex = machine.ClockUs() * kPitHz / (65536ull * 1000000);
  nextTickUs = TickTimeUs(tickIndex + 1);
}

bool Machine::Impl::Enter(uint64_t costUs) {
  if (!started) Start();
  machine.Advance(costUs);
  if (inInterrupt) return false;  // a handler's own calls take time but never nest interrupts
  return Service();
}

bool Machine::Impl::Service() {
  if (!started) Start();
  lastClockUs = machine.ClockUs();
  std::atomic<bool>* request = options.closeRequest;
  if (request && request->load(std::memory_order_relaxed) && request->exchange(false)) QueueClose();
  machine.PollHost();
  FireScript(machine.ClockUs());
  const bool any = Deliver();
  lastClockUs = machine.ClockUs();
  if (closePending && !stopping && !inClose) {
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
    const bool inputDue = queueCount > 0 && queue[queueHead].timeUs <= now;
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
  if (queueCount == kQueue) return;  // a flooded host loses input, as a full keyboard buffer does
  queue[(queueHead + queueCount) % kQueue] = e;
  ++queueCount;
}

void Machine::Impl::QueueKeyBytes(HostKey key, bool down) {
  const HostKeyInfo& k = HostKeyInfoOf(key);
  const uint64_t t = started ? machine.ClockUs() : 0;
  if (k.grey) QueueEvent({t, InputEvent::Kind::KeyByte, 0xE0, down, 0, 0});
  QueueEvent({t, InputEvent::Kind::KeyByte, static_cast<uint8_t>(down ? k.code : k.code | 0x80), down, 0, 0});
}

// The power-on keyboard handler: the byte into the type-ahead buffer, then end of interrupt.
void Machine::Impl::BiosHandler(void* impl) {
  Impl& s = *static_cast<Impl*>(impl);
  s.bios.Byte(s.port60);
  ++s.keyboardAcks;
}

// ---------------------------------------------------------------- waiting and presenting

uint64_t Machine::Impl::WakeTime(uint64_t target) const {
  uint64_t wake = std::min(target, nextTickUs);
  if (scriptNext < script.size()) wake = std::min(wake, script[scriptNext].timeUs);
  if (scriptLoaded && scriptTimeout) wake = std::min(wake, scriptEndUs);
  // A change held back by the display rate is shown as soon as the rate allows.
  if (presentedOnce && machine.surface_.ChangeCount() != shownChanges)
    wake = std::min(wake, lastPresentUs + kBusyPresentUs);
  return wake;
}

uint64_t MachineHost::NextWakeUs() const {
  return impl_->WakeTime(UINT64_MAX);
}

void Machine::Impl::WaitTo(uint64_t target, bool present) {
  if (inInterrupt) {  // no waiting inside a handler: the time just passes
    machine.WaitUntil(target);
    return;
  }
  idlePolls = 0;
  for (;;) {
    Service();
    const uint64_t now = machine.ClockUs();
    if (now >= target) return;
    if (present) PresentIfChanged();
    machine.WaitUntil(std::max(WakeTime(target), now + 1));
  }
}

void Machine::Impl::PollFoundNothing() {
  if (++idlePolls < kIdleAfterPolls) return;
  PresentIfChanged();
  machine.Idle();
}

void Machine::Impl::Snapshot() {
  const Surface& gfx = machine.surface_;
  shownChanges = gfx.ChangeCount();
  const auto pixels = gfx.ShownPixels();
  shown.assign(pixels.begin(), pixels.end());
  shownWidth = gfx.IsOpen() ? gfx.Width() : 0;
  shownHeight = gfx.IsOpen() ? gfx.Height() : 0;
}

void Machine::Impl::PresentIfChanged() {
  if (machine.surface_.ChangeCount() == shownChanges) return;
  const uint64_t now = machine.ClockUs();
  if (presentedOnce && now < lastPresentUs + kBusyPresentUs) return;
  presentedOnce = true;
  lastPresentUs = now;
  Snapshot();
  machine.Present(false);
}

void Machine::EndFrame() {
  Impl& s = *impl_;
  if (!s.started) s.Start();
  if (surface_.ChangeCount() != s.shownChanges) s.Snapshot();
  Present(true);
  s.presentedOnce = true;
  s.lastPresentUs = ClockUs();
  ++s.frames;
  // Frames fall on a fixed grid of the frame rate; a late frame waits for the next grid point.
  const uint64_t now = ClockUs();
  const auto fps = static_cast<uint64_t>(s.options.fps);
  uint64_t k = (now - s.epochUs) * fps / 1000000 + 1;
  while (s.epochUs + k * 1000000 / fps <= now) ++k;
  s.WaitTo(s.epochUs + k * 1000000 / fps, false);
}

void Machine::DelayMs(uint16_t ms) {
  Impl& s = *impl_;
  if (!s.started) s.Start();
  s.WaitTo(ClockUs() + uint64_t{ms} * 1000, true);
}

// ---------------------------------------------------------------- keyboard

bool Machine::KeyWaiting() {
  Impl& s = *impl_;
  const bool any = s.Enter(kCallCostUs);
  const bool waiting = s.bios.Waiting();
  if (!waiting && !any) s.PollFoundNothing();
  return waiting;
}

uint8_t Machine::ReadNextKey() {
  Impl& s = *impl_;
  s.Enter(kCallCostUs);
  while (!s.bios.Waiting()) {
    if (s.inInterrupt) return 0;
    s.PresentIfChanged();
    // The host rests until its next event or tick; a clock that did not move (headless) jumps to
    // the next thing due.
    const uint64_t now = ClockUs();
    Idle();
    if (ClockUs() == now) WaitUntil(std::max(s.WakeTime(UINT64_MAX), now + 1));
    s.Service();
  }
  s.idlePolls = 0;
  return s.bios.Take();
}

std::size_t MachineHost::BiosBufferCount() const {
  return impl_->bios.Count();
}

void Machine::Impl::KeyDown(HostKey key, bool repeat) {
  const auto i = static_cast<std::size_t>(key);
  if (key == HostKey::LAlt) altHeld = true;
  // The machine's own keys: fullscreen and the screenshot never reach the game.
  if (key == HostKey::F11 || key == HostKey::F12 || (key == HostKey::Enter && altHeld)) {
    if (!repeat && !swallowed[i]) {
      if (key == HostKey::F12) {
        for (int n = 1; n < 1000; ++n) {
          char name[32];
          std::snprintf(name, sizeof name, "kaldreon-%03d.png", n);
          std::error_code ec;
          if (std::filesystem::exists(name, ec)) continue;
          if (!WriteScreenshot(name)) Err() << "kaldreon: could not write " << name << "\n";
          break;
        }
      } else {
        machine.ToggleFullscreen();
      }
    }
    swallowed[i] = true;
    return;
  }
  QueueKeyBytes(key, true);  // a repeat sends the make code again
}

void Machine::Impl::KeyUp(HostKey key) {
  const auto i = static_cast<std::size_t>(key);
  if (key == HostKey::LAlt) altHeld = false;
  if (swallowed[i]) {
    swallowed[i] = false;
    return;
  }
  QueueKeyBytes(key, false);
}

void Machine::Impl::QueueClose() {
  QueueEvent({started ? machine.ClockUs() : 0, InputEvent::Kind::Close, 0, false, 0, 0});
}

void MachineHost::HostKeyDown(HostKey key, bool repeat) {
  impl_->KeyDown(key, repeat);
}

void MachineHost::HostKeyUp(HostKey key) {
  impl_->KeyUp(key);
}

void MachineHost::HostKeyByte(uint8_t scanByte) {
  Impl& s = *impl_;
  s.QueueEvent({s.started ? ClockUs() : 0, InputEvent::Kind::KeyByte, scanByte, false, 0, 0});
}

void MachineHost::HostClose() {
  impl_->QueueClose();
}

// ---------------------------------------------------------------- vectors and ports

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

void Machine::PortOut(uint16_t port, uint8_t value) {
  impl_->Enter(kCallCostUs);
  if (port == 0x20 && value == 0x20) ++impl_->keyboardAcks;  // end of interrupt
}

// ---------------------------------------------------------------- mouse driver

void Machine::Impl::ClampMouse() {
  mouseX = std::clamp(mouseX, minX, maxX);
  mouseY = std::clamp(mouseY, minY, maxY);
}

void Machine::SoftwareInterrupt(uint8_t n, RegisterBlock& regs) {
  Impl& s = *impl_;
  const bool any = s.Enter(kCallCostUs);
  if (n != kMouseVector || !s.mousePresent) {
    if (!any) s.PollFoundNothing();
    return;  // nothing answers: the registers come back as they went
  }
  switch (regs.ax) {
    case 0: {  // reset: the whole screen, the pointer in its middle
      s.minX = 0;
      s.minY = 0;
      s.maxX = surface_.IsOpen() ? surface_.Width() - 1 : (s.options.hercules ? 719 : 639);
      s.maxY = surface_.IsOpen() ? surface_.Height() - 1 : (s.options.hercules ? 347 : 199);
      s.mouseX = (s.maxX + 1) / 2;
      s.mouseY = (s.maxY + 1) / 2;
      regs.ax = 0xFFFF;
      regs.bx = 2;
      break;
    }
    case 3:  // position and buttons; the middle button is the machine's and never reported
      regs.bx = s.buttons & 3;
      regs.cx = static_cast<uint16_t>(s.mouseX);
      regs.dx = static_cast<uint16_t>(s.mouseY);
      if (!any) s.PollFoundNothing();
      break;
    case 4:
      s.mouseX = static_cast<int16_t>(regs.cx);
      s.mouseY = static_cast<int16_t>(regs.dx);
      s.ClampMouse();
      break;
    case 7:
    case 8: {  // horizontal or vertical range; the driver takes the two limits in either order
      const int a = static_cast<int16_t>(regs.cx), b = static_cast<int16_t>(regs.dx);
      (regs.ax == 7 ? s.minX : s.minY) = std::min(a, b);
      (regs.ax == 7 ? s.maxX : s.maxY) = std::max(a, b);
      s.ClampMouse();
      break;
    }
    default:
      break;
  }
}

void Machine::Impl::MouseMotion(int dx, int dy) {
  const auto t = started ? machine.ClockUs() : 0;
  // Large motions arrive as several events so that each fits the event record.
  while (dx != 0 || dy != 0) {
    const int sx = std::clamp(dx, -30000, 30000), sy = std::clamp(dy, -30000, 30000);
    QueueEvent(
        {t, InputEvent::Kind::MouseMove, 0, false, static_cast<int16_t>(sx), static_cast<int16_t>(sy)});
    dx -= sx;
    dy -= sy;
  }
}

void Machine::Impl::MouseButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  QueueEvent({started ? machine.ClockUs() : 0, InputEvent::Kind::MouseButton, static_cast<uint8_t>(button),
              down, 0, 0});
}

void MachineHost::HostMouseMotion(int dx, int dy) {
  impl_->MouseMotion(dx, dy);
}

void MachineHost::HostMouseButton(int button, bool down) {
  impl_->MouseButton(button, down);
}

bool MachineHost::MousePresent() const {
  return impl_->mousePresent;
}
void MachineHost::SetMousePresent(bool present) {
  impl_->mousePresent = present;
}

// ---------------------------------------------------------------- speaker

void Machine::Impl::SpeakerSet(bool on, uint16_t div) {
  sounding = on;
  if (on) divisor = div;
  const SpeakerChange change{machine.ClockUs(), on ? div : uint16_t{0}};
  if (options.keepSpeakerLog) log.push_back(change);
  machine.OnSpeakerChange(change);
}

void Machine::SpeakerTone(uint16_t hz) {
  impl_->Enter(kSpeakerSlotUs);
  if (hz <= 18) return;  // the divisor would not fit the timer: nothing changes
  impl_->SpeakerSet(true, static_cast<uint16_t>(kPitHz / hz));
}

void Machine::SpeakerOff() {
  impl_->Enter(kSpeakerSlotUs);
  if (impl_->sounding) impl_->SpeakerSet(false, 0);
}

std::span<const SpeakerChange> MachineHost::SpeakerLog() const {
  return impl_->log;
}
bool MachineHost::SpeakerSounding() const {
  return impl_->sounding;
}
uint16_t MachineHost::SpeakerDivisor() const {
  return impl_->divisor;
}

bool Machine::Impl::WriteWav(const std::filesystem::path& file) const {
  uint64_t end = lastClockUs;
  if (!log.empty()) end = std::max(end, log.back().timeUs);
  return WriteSpeakerWav(file, log, end);
}

bool MachineHost::WriteWav(const std::filesystem::path& file) const {
  return impl_->WriteWav(file);
}

// ---------------------------------------------------------------- services

void Machine::SeedRandom() {
  impl_->Enter(kCallCostUs);
  impl_->random = impl_->options.seed ? *impl_->options.seed : ClockSeed();
}

// SplitMix64, and Lemire's multiply-and-reject for an exactly uniform 0 .. n-1.
uint16_t Machine::RandomBelow(uint16_t n) {
  impl_->Enter(kCallCostUs);
  if (n == 0) return 0;
  const uint32_t threshold = static_cast<uint32_t>(-static_cast<uint32_t>(n)) % n;
  for (;;) {
    const auto x = static_cast<uint32_t>(SplitMix64(impl_->random) >> 32);
    const uint64_t m = uint64_t{x} * n;
    if (static_cast<uint32_t>(m) >= threshold) return static_cast<uint16_t>(m >> 32);
  }
}

void Machine::SetCtrlBreakCheck(bool on) {
  impl_->Enter(kCallCostUs);
  impl_->ctrlBreak = on;
}
bool MachineHost::CtrlBreakCheck() const {
  return impl_->ctrlBreak;
}

void Machine::ConsoleWriteLine(std::string_view text) {
  impl_->Enter(kCallCostUs);
  impl_->Out() << text << '\n';
}

void Machine::ExitProgram(int code) {
  OnStop();
  impl_->Out().flush();
  throw ProgramStop{code};
}

void Machine::RuntimeError(int code, std::string_view operation, std::string_view file) {
  Impl& s = *impl_;
  if (s.stopping) throw ProgramStop{code};  // a failure in the clean-up itself: the first report stands
  s.stopping = true;
  if (s.stopHandler.fn) {
    try {
      s.stopHandler.fn(s.stopHandler.ctx);
    } catch (const ProgramStop&) {
    }
  }
  OnStop();
  s.stopping = false;
  s.Out().flush();
  std::ostream& err = s.Err();
  err << "Runtime error " << std::setw(3) << std::setfill('0') << code << std::setfill(' ') << " at "
      << operation;
  if (!file.empty()) err << ' ' << file;
  err << ".\n";
  err.flush();
  throw ProgramStop{code};
}

void Machine::SetStopHandler(Handler handler) {
  impl_->stopHandler = handler;
}
void Machine::SetCloseHandler(Handler handler) {
  impl_->closeHandler = handler;
}

uint64_t MachineHost::NowUs() const {
  return ClockUs();
}
uint64_t MachineHost::TickCount() const {
  return impl_->ticks;
}
uint64_t MachineHost::FrameCount() const {
  return impl_->frames;
}
const MachineOptions& MachineHost::Options() const {
  return impl_->options;
}

bool Machine::Impl::WriteScreenshot(const std::filesystem::path& file) const {
  if (shownWidth > 0) return WritePagePng(file, shown, shownWidth, shownHeight);
  const Surface& gfx = machine.surface_;
  if (!gfx.IsOpen()) return false;
  return WritePagePng(file, gfx.ShownPixels(), gfx.Width(), gfx.Height());
}

bool MachineHost::WriteScreenshot(const std::filesystem::path& file) const {
  return impl_->WriteScreenshot(file);
}

// ---------------------------------------------------------------- input script

void MachineHost::LoadInputScript(std::string_view text) {
  Impl& s = *impl_;
  std::vector<ScriptAction> actions = ParseInputScript(text);
  const uint64_t now = s.started ? ClockUs() : 0;
  uint64_t last = now;
  for (const ScriptAction& a : actions) last = std::max(last, a.timeUs);
  if (s.scriptLoaded) last = std::max(last, s.scriptEndUs - 60000000);
  // The actions still to come and the new ones, in time order (a stable merge keeps ties as written).
  s.script.erase(s.script.begin(), s.script.begin() + static_cast<std::ptrdiff_t>(s.scriptNext));
  s.scriptNext = 0;
  const auto middle = static_cast<std::ptrdiff_t>(s.script.size());
  for (ScriptAction& a : actions) s.script.push_back(std::move(a));
  std::inplace_merge(s.script.begin(), s.script.begin() + middle, s.script.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.timeUs < b.timeUs; });
  s.scriptLoaded = true;
  s.scriptEndUs = last + 60000000;
}

void MachineHost::SetScriptTimeout(bool on) {
  impl_->scriptTimeout = on;
}

void Machine::Impl::FireScript(uint64_t now) {
  while (scriptNext < script.size() && script[scriptNext].timeUs <= now) {
    const ScriptAction& a = script[scriptNext++];
    switch (a.kind) {
      case ScriptAction::Kind::KeyDown:
        KeyDown(a.key, false);
        break;
      case ScriptAction::Kind::KeyUp:
        KeyUp(a.key);
        break;
      case ScriptAction::Kind::MouseMove:
        MouseMotion(a.dx, a.dy);
        break;
      case ScriptAction::Kind::MouseDown:
      case ScriptAction::Kind::MouseUp:
        MouseButton(a.dx, a.kind == ScriptAction::Kind::MouseDown);
        break;
      case ScriptAction::Kind::Shot:
        if (shownWidth == 0) PresentIfChanged();  // the last picture shown, never a half-drawn one
        if (!WriteScreenshot(a.file)) Err() << "kaldreon: could not write " << a.file << "\n";
        break;
      case ScriptAction::Kind::Close:
        QueueClose();
        break;
      case ScriptAction::Kind::End:
        machine.OnStop();
        throw ProgramStop{0};
    }
  }
  if (scriptLoaded && scriptTimeout && now >= scriptEndUs) {
    Err() << "kaldreon: stopped 60 s of machine time after the script's last action\n";
    machine.OnStop();
    throw ProgramStop{124};
  }
}

}  // namespace kal
