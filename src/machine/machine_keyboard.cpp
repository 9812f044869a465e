// The keyboard: host keys become set-1 scan-code bytes on interrupt 0x09, and the power-on BIOS
// handler there fills the type-ahead buffer that KeyWaiting and ReadNextKey read. The player's
// keys go through the player's map first; F1, F11, Alt+Enter and F12 are the machine's own keys
// and never reach the game.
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

void Machine::Impl::ReadingTyped() {
  if (vectors[kKeyboardVector] == Handler{BiosHandler, this}) typedReadUs = machine.ClockUs();
}

bool Machine::KeyWaiting() {
  Impl& s = *impl_;
  const bool any = s.Enter(kCallCostUs);
  s.ReadingTyped();
  const bool waiting = s.bios.Waiting();
  if (!waiting && !any) s.PollFoundNothing();
  return waiting;
}

uint8_t Machine::ReadNextKey() {
  Impl& s = *impl_;
  s.Enter(kCallCostUs);
  s.ReadingTyped();
  while (!s.bios.Waiting()) {
    if (s.inInterrupt) return 0;
    s.PresentIfChanged();
    // The host rests until its next event or tick; a clock that did not move (headless) jumps to
    // the next thing due.
    const uint64_t now = ClockUs();
    Idle();
    if (ClockUs() == now) WaitUntil(std::max(s.WakeTime(UINT64_MAX), now + 1));
    s.WaitingService();
  }
  s.idlePolls = 0;
  return s.bios.Take();
}

// The player's key through the map; the machine's own keys come before it and never reach it.
void Machine::Impl::KeyDown(HostKey key, bool repeat) {
  const auto i = static_cast<std::size_t>(key);
  if (key == HostKey::LAlt) altHeld = true;
  // The machine's own keys: the menu, fullscreen and the screenshot never reach the game.
  if (IsMachineKey(key) || (key == HostKey::Enter && altHeld)) {
    if (!repeat && !swallowed[i]) {
      if (key == HostKey::F12) {
        SaveScreenshot();
      } else if (key == HostKey::F1) {
        machine.OnMenuKey();
      } else {
        machine.ToggleFullscreen();
      }
    }
    swallowed[i] = true;
    return;
  }
  if (sentAs[i]) {  // held already: the keyboard's repeat sends the make code again
    PcKeyRepeat(*sentAs[i]);
    return;
  }
  const std::optional<HostKey> pc = keyMap.PcKeyOf(key);
  if (!pc) return;
  sentAs[i] = pc;
  PcKeyDown(*pc, repeat);
}

void Machine::Impl::KeyUp(HostKey key) {
  const auto i = static_cast<std::size_t>(key);
  if (key == HostKey::LAlt) altHeld = false;
  if (swallowed[i]) {
    swallowed[i] = false;
    return;
  }
  if (const std::optional<HostKey> pc = sentAs[i]) {
    sentAs[i].reset();
    PcKeyUp(*pc);
  } else if (const std::optional<HostKey> unheld = keyMap.PcKeyOf(key);
             unheld && holders[std::size_t(*unheld)] == 0) {
    playerInput = true;
    QueueKeyBytes(*unheld, false);  // a release the machine never saw go down still reaches the PC
  }
}

void Machine::Impl::PcKeyDown(HostKey pc, bool repeat) {
  uint8_t& n = holders[static_cast<std::size_t>(pc)];
  if (n == 0) playerInput = true;  // a repeat is no change of what the player holds
  if (n++ == 0) {
    QueueKeyBytes(pc, true);
  } else if (repeat) {
    PcKeyRepeat(pc);
  }
}

// A repeat of a held key. While auto-fire has Space up for this frame the repeat is not passed on:
// the PC would hear Space down where auto-fire let it go, and the player's release, taken for one
// auto-fire already gave, would never reach it.
void Machine::Impl::PcKeyRepeat(HostKey pc) {
  if (pc == HostKey::Space && autoFireUp) return;
  QueueKeyBytes(pc, true);
}

bool Machine::Impl::KeyQueued(HostKey pc) const {
  const uint8_t code = HostKeyInfoOf(pc).code;
  for (std::size_t k = 0; k < queueCount; ++k) {
    const InputEvent& e = queue[(queueHead + k) % kQueue];
    if (e.kind == InputEvent::Kind::KeyByte && (e.byte & 0x7F) == code) return true;
  }
  return false;
}

void Machine::Impl::PcKeyUp(HostKey pc) {
  uint8_t& n = holders[static_cast<std::size_t>(pc)];
  if (n == 0 || --n > 0) return;
  playerInput = true;
  // Auto-fire may have let Space go already for this frame: the PC hears one release, not two.
  const bool released = pc == HostKey::Space && autoFireUp;
  if (pc == HostKey::Space) autoFireUp = false;
  if (!released) QueueKeyBytes(pc, false);
}

// At a frame's end, with Space held: up for one frame, down for the next. The game fires on a
// trigger it saw released, so this is a shot every second frame, the most it takes.
void Machine::Impl::AutoFire() {
  if (!autoFire || holders[static_cast<std::size_t>(HostKey::Space)] == 0) return;
  // A press the game has not heard yet (it comes at this frame's end) is held for a frame first.
  if (KeyQueued(HostKey::Space)) return;
  autoFireUp = !autoFireUp;
  QueueKeyBytes(HostKey::Space, !autoFireUp);
}

void MachineHost::HostKeyDown(HostKey key, bool repeat) {
  impl_->KeyDown(key, repeat);
}

void MachineHost::HostKeyUp(HostKey key) {
  impl_->KeyUp(key);
}

void MachineHost::HostPadKey(HostKey pc, bool down) {
  Impl& s = *impl_;
  bool& held = s.padHolds[static_cast<std::size_t>(pc)];
  if (held == down || IsMachineKey(pc)) return;
  held = down;
  if (down) {
    s.PcKeyDown(pc, false);
  } else {
    s.PcKeyUp(pc);
  }
}

void MachineHost::SetKeyMap(const KeyMap& map) {
  impl_->keyMap = map;
}

const KeyMap& MachineHost::Keys() const {
  return impl_->keyMap;
}

void MachineHost::SetAutoFire(bool on) {
  Impl& s = *impl_;
  if (!on && s.autoFireUp && s.holders[static_cast<std::size_t>(HostKey::Space)] > 0)
    s.QueueKeyBytes(HostKey::Space, true);  // still held: the PC hears it held again
  s.autoFire = on;
  s.autoFireUp = false;
}

bool MachineHost::AutoFire() const {
  return impl_->autoFire;
}

void MachineHost::HostKeyByte(uint8_t scanByte) {
  Impl& s = *impl_;
  s.QueueEvent({s.started ? ClockUs() : 0, InputEvent::Kind::KeyByte, scanByte, false, 0, 0});
}

bool MachineHost::BiosKeyboardHandlerInstalled() const {
  return impl_->vectors[kKeyboardVector] == Handler{Impl::BiosHandler, impl_.get()};
}

bool MachineHost::WaitsForTypedKeys() const {
  const Impl& s = *impl_;
  return s.typedReadUs != UINT64_MAX && ClockUs() - std::min(ClockUs(), s.typedReadUs) <= kTypedWaitUs;
}

std::size_t MachineHost::BiosBufferCount() const {
  return impl_->bios.Count();
}

}  // namespace kal
