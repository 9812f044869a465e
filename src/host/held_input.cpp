#include "host/held_input.h"

#include "host/esc_guard.h"

namespace kal {

void HeldKeys::Keyboard(HostKey key, bool down, bool repeat) {
  const std::size_t k = std::size_t(key);
  if (guard_ != nullptr && guard_->TakesKey(key, down, repeat)) return;
  const int id = int(k);
  if (down) {
    // A key held already is not pressed twice; the keyboard's own repeat sends the make code
    // again, and so does a press whose last release the game has yet to see.
    const bool again = presses_.Waiting(id);
    presses_.Down(id, looks_);
    if (!keyboard_[k] || repeat || again) machine_.HostKeyDown(key, keyboard_[k]);
    keyboard_.set(k);
  } else if (keyboard_[k] && presses_.Up(id, looks_)) {
    machine_.HostKeyUp(key);
    keyboard_.reset(k);
  }
}

void HeldKeys::Poll() {
  presses_.Due(looks_, [&](int id) {
    const std::size_t k = std::size_t(id);
    if (!keyboard_[k]) return;
    machine_.HostKeyUp(HostKey(k));
    keyboard_.reset(k);
  });
}

void HeldKeys::Pads(const HostKeys& held) {
  if (held == pads_) return;
  const HostKeys changed = held ^ pads_;
  pads_ = held;
  for (std::size_t k = 0; k < changed.size(); ++k)
    if (changed[k] && (guard_ == nullptr || !guard_->TakesPad(HostKey(k), held[k])))
      machine_.HostPadKey(HostKey(k), held[k]);
}

void HeldKeys::ReleaseAll() {
  for (std::size_t k = 0; k < keyboard_.size(); ++k) {
    if (keyboard_[k]) machine_.HostKeyUp(HostKey(k));
    // A pad's Esc held back never went down for the machine.
    if (pads_[k] && (guard_ == nullptr || !guard_->TakesPad(HostKey(k), false)))
      machine_.HostPadKey(HostKey(k), false);
  }
  keyboard_.reset();
  pads_.reset();
  if (guard_ != nullptr) guard_->Forget();
  presses_.Clear();
}

int MachineButton(int leftMiddleRight) {
  switch (leftMiddleRight) {
    case 0:
      return 0;
    case 1:
      return Pointer::kMiddle;
    case 2:
      return 1;
    default:
      return -1;
  }
}

Pointer::Wish Pointer::Button(int b, bool down) {
  if (b < 0 || b >= kButtons) return Wish::None;
  if (down) {
    if (b == kMiddle) {  // the middle button hands the pointer back to the desktop
      swallowUp_[b] = true;
      return Wish::GiveBack;
    }
    if (!captured_) {
      // The click that takes the pointer back is the machine's, not a shot in the game.
      swallowUp_[b] = true;
      return Wish::Take;
    }
    Press(b, true);
  } else if (swallowUp_[b]) {
    swallowUp_[b] = false;
  } else {
    Press(b, false);
  }
  return Wish::None;
}

void Pointer::Press(int b, bool down) {
  if (b < 0 || b >= kButtons) return;
  if (down) {
    presses_.Down(b, looks_);
    if (!down_[b]) machine_.HostMouseButton(b, true);
    down_[b] = true;
  } else if (down_[b] && presses_.Up(b, looks_)) {
    machine_.HostMouseButton(b, false);
    down_[b] = false;
  }
}

void Pointer::Poll() {
  presses_.Due(looks_, [&](int b) {
    if (!down_[b]) return;
    machine_.HostMouseButton(b, false);
    down_[b] = false;
  });
}

void Pointer::Scale(view::Size picture, view::Size screen) {
  if (picture == picture_ && screen == screen_) return;
  picture_ = picture, screen_ = screen;
  motion_.Configure(picture, screen);
}

void Pointer::Captured(bool on) {
  if (on == captured_) return;
  captured_ = on;
  motion_.Reset();
  if (!on) ReleaseButtons();
}

void Pointer::Move(int hostDx, int hostDy) {
  if (captured_) Drag(hostDx, hostDy);
}

void Pointer::Drag(int hostDx, int hostDy) {
  int dx = 0, dy = 0;
  motion_.Move(hostDx, hostDy, dx, dy);
  if (dx != 0 || dy != 0) machine_.HostMouseMotion(dx, dy);
}

void Pointer::ReleaseButtons() {
  for (int b = 0; b < kButtons; ++b) {
    if (down_[b]) machine_.HostMouseButton(b, false);
    down_[b] = swallowUp_[b] = false;
  }
  presses_.Clear();
}

}  // namespace kal
