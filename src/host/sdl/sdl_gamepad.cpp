#include "host/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <iterator>

namespace kal {

namespace {

// SDL's buttons in the standard layout's order.
constexpr SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
static_assert(std::size(kButtons) == static_cast<std::size_t>(PadKey::Count));

}  // namespace

bool Gamepads::Open() {
  if (open_) return true;
  // The pads are read when the machine polls (Update), not at every event pump: a machine resting
  // on the title page, pads or none, is not woken a thousand times a second to look at them.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  // On failure open_ stays false, so Update, Handle and Close do nothing and a later Open may try
  // again.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  open_ = true;
  return true;
}

void Gamepads::Update(uint64_t nowUs) {
  if (!open_) return;
  if (!clock_.Due(nowUs, Count() > 0)) return;
  SDL_GameControllerUpdate();  // the pads' state, and plugging in or out as events
}

void Gamepads::Close() {
  if (!open_) return;
  for (Pad& p : pads_) {
    if (p.controller != nullptr) SDL_GameControllerClose(p.controller);
    p = Pad{};
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  open_ = false;
}

void Gamepads::Handle(const SDL_Event& e) {
  if (!open_) return;
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
    if (c == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (Pad& p : pads_) {
      if (p.controller != nullptr && p.id == id) {  // announced twice: it is open already
        SDL_GameControllerClose(c);
        return;
      }
    }
    for (Pad& p : pads_) {
      if (p.controller == nullptr) {
        p = Pad{c, id};
        return;
      }
    }
    SDL_GameControllerClose(c);  // more pads than anyone has hands for
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (Pad& p : pads_) {
      if (p.controller != nullptr && p.id == e.cdevice.which) {
        SDL_GameControllerClose(p.controller);
        p = Pad{};
      }
    }
  }
}

void Gamepads::States(std::array<PadState, kMaxPads>& out) const {
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    SDL_GameController* c = pads_[i].controller;
    PadState& s = out[i];
    s = PadState{};
    if (c == nullptr) continue;
    s.present = true;
    for (std::size_t b = 0; b < std::size(kButtons); ++b)
      if (kButtons[b] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kButtons[b]) != 0)
        s.Hold(static_cast<PadKey>(b));
    // The triggers are axes to SDL, buttons to the standard layout.
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kStickPress)
      s.Hold(PadKey::LeftTrigger);
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kStickPress)
      s.Hold(PadKey::RightTrigger);
    s.leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.leftY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    s.rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
  }
}

std::optional<PadKey> PadKeyOf(uint8_t sdlButton) {
  for (std::size_t b = 0; b < std::size(kButtons); ++b)
    if (kButtons[b] != SDL_CONTROLLER_BUTTON_INVALID && kButtons[b] == sdlButton)
      return static_cast<PadKey>(b);
  return std::nullopt;
}

int Gamepads::Count() const {
  int n = 0;
  for (const Pad& p : pads_) n += p.controller != nullptr;
  return n;
}

}  // namespace kal
