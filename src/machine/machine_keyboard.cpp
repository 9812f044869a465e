// The keyboard: host keys become set-1 scan-code bytes on interrupt 0x09, and the power-on BIOS
// handler there fills the type-ahead buffer that KeyWaiting and ReadNextKey read. F11, Alt+Enter
// and F12 are the machine's own keys and never reach the game.
#include <algorithm>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

void Machine::Impl::QueueKeyBytes(HostKey key, bool down) {
  const HostKeyInfo& k = HostKeyInfoOf(key);
  const uint64_t t = started ? machine.ClockUs() : 0;
  if (k.grey) QueueEvent({t, InputEvent::Kind::KeyByte, 0xE0, down, 0, 0});
  QueueEvent({t, InputEvent::Kind::KeyByte, static_cast<uint8_t>(down ? k.code : k.code | 0x80), down, 0, 0});
}

// The power-on keyboard handler: the byte into the type-ahead buffer, then end of interrupt
// (which, with one interrupt in flight at a time, has nothing to release).
void Machine::Impl::BiosHandler(void* impl) {
  Impl& s = *static_cast<Impl*>(impl);
  s.bios.Byte(s.port60);
}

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

void Machine::Impl::KeyDown(HostKey key, bool repeat) {
  const auto i = static_cast<std::size_t>(key);
  if (key == HostKey::LAlt) altHeld = true;
  // The machine's own keys: fullscreen and the screenshot never reach the game.
  if (key == HostKey::F11 || key == HostKey::F12 || (key == HostKey::Enter && altHeld)) {
    if (!repeat && !swallowed[i]) {
      if (key == HostKey::F12) {
        SaveScreenshot();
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

std::size_t MachineHost::BiosBufferCount() const {
  return impl_->bios.Count();
}

}  // namespace kal
