// The window's input: keys by their place, the machine keys before them, the captured pointer's
// motion and buttons, the pads; all of it let go when the window loses the keyboard.
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"

namespace kal {

// F11, Alt+Enter and F12 go to the machine like any key; it keeps them from the game. The volume
// chords are the machine's here already: the game hears neither them nor (their key never having
// gone down for it) their release.
void SdlMachine::OnKey(const SDL_KeyboardEvent& e) {
  Host& h = *host_;
  const bool down = e.type == SDL_KEYDOWN;
  if (down && h.machineKeys.KeyDown(KeyChordOf(e.keysym), h.clock.Us())) return;
  if (const auto key = HostKeyFromScancode(e.keysym.scancode)) h.keys.Keyboard(*key, down, e.repeat != 0);
}

void SdlMachine::OnMouseMotion(const SDL_MouseMotionEvent& e) {
  host_->pointer.Move(e.xrel, e.yrel);
}

void SdlMachine::OnMouseButton(const SDL_MouseButtonEvent& e) {
  // SDL numbers left, middle and right from 1.
  const int b =
      e.button >= SDL_BUTTON_LEFT && e.button <= SDL_BUTTON_RIGHT ? MachineButton(e.button - 1) : -1;
  // The right button held for a second opens the menu (PollHost looks at the time).
  if (e.button == SDL_BUTTON_RIGHT) {
    if (e.type == SDL_MOUSEBUTTONDOWN) {
      host_->rightSinceUs = host_->clock.Us();
    } else {
      host_->rightSinceUs.reset();
    }
  }
  switch (host_->pointer.Button(b, e.type == SDL_MOUSEBUTTONDOWN)) {
    case Pointer::Wish::Take:
      Capture(true);
      break;
    case Pointer::Wish::GiveBack:
      Capture(false);
      break;
    case Pointer::Wish::None:
      break;
  }
}

void SdlMachine::Capture(bool on) {
  Host& h = *host_;
  if (h.window == nullptr) on = false;
  if (on == h.pointer.IsCaptured()) return;
  // Relative mode hides the pointer and keeps it in the window; motion comes as raw deltas.
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  h.pointer.Captured(on);
}

void SdlMachine::ReleaseAll() {
  Host& h = *host_;
  h.keys.ReleaseAll();
  h.pointer.ReleaseButtons();
  h.rightSinceUs.reset();
}

// What the pads hold goes to the game like the keyboard's keys; the right stick moves the mouse
// by the machine time since the last reading.
void SdlMachine::ReadPads() {
  Host& h = *host_;
  h.pads.Update(h.clock.Us());
  if (h.pads.Count() == 0 && !h.keys.PadsHoldAny()) return;
  std::array<PadState, kMaxPads> states;
  h.pads.States(states);
  const PadReader::Reading r = h.padReader.Read(states, Keys(), ClockUs());
  if (r.menuWanted) h.menuWanted = true;
  h.keys.Pads(r.held);
  if (r.dx != 0 || r.dy != 0) HostMouseMotion(r.dx, r.dy);
}

}  // namespace kal
