/*
 * Pads are polled here: Update has SDL refresh the devices, which also queues the plug events that
 * Handle turns into filled or emptied slots, and Held and Motion then read the open slots. They
 * share pads_, where a null controller marks a free slot. Held and Motion also keep state between
 * calls, the last stick direction and the fraction of a pixel not yet moved, so each reading
 * depends on the one before.
 */
#include "host/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <cmath>

namespace kal {

namespace {

struct ButtonKey {
  SDL_GameControllerButton button;
  HostKey key;
};
constexpr ButtonKey kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, HostKey::Space},        {SDL_CONTROLLER_BUTTON_B, HostKey::Enter},
    {SDL_CONTROLLER_BUTTON_START, HostKey::P},        {SDL_CONTROLLER_BUTTON_BACK, HostKey::Esc},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HostKey::Left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HostKey::Right},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, HostKey::Up},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HostKey::Down},
};

void Set(HostKeys& keys, HostKey k) {
  keys.set(static_cast<std::size_t>(k));
}

// A motion's whole pixels, the fraction kept for the next.
int Whole(double& rest, double add) {
  rest += add;
  const double whole = std::trunc(rest);
  rest -= whole;
  return static_cast<int>(whole);
}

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
  const uint64_t every = Count() > 0 ? kReadEveryUs : kLookForPadsEveryUs;
  // The first test lets a clock that has gone backwards through, as the unsigned difference would
  // otherwise wrap. With a pad open and a last read at 5000, a call at 6500 returns and one at
  // 7000 reads.
  if (nowUs >= lastUpdateUs_ && nowUs - lastUpdateUs_ < every) return;
  lastUpdateUs_ = nowUs;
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
    // On arrival the event's number is a device index; on removal it is the instance id, so the id
    // is fetched here for matching later.
    SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
    if (c == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (Pad& p : pads_) {
      if (p.controller != nullptr && p.id == id) {  // announced twice: it is open already
        // SDL counts opens of one device, so this gives back only the extra one.
        SDL_GameControllerClose(c);
        return;
      }
    }
    for (Pad& p : pads_) {
      if (p.controller == nullptr) {
        p = Pad{c, id, 0, 0};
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

HostKeys Gamepads::Held() {
  HostKeys keys;
  for (Pad& p : pads_) {
    if (p.controller == nullptr) continue;
    for (const ButtonKey& b : kButtons)
      if (SDL_GameControllerGetButton(p.controller, b.button) != 0) Set(keys, b.key);
    // The last direction goes back in with the new reading, so this must run once per pad and axis
    // in each call.
    p.stickX = StickDirection(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTX), p.stickX);
    p.stickY = StickDirection(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTY), p.stickY);
    if (p.stickX < 0) Set(keys, HostKey::Left);
    if (p.stickX > 0) Set(keys, HostKey::Right);
    if (p.stickY < 0) Set(keys, HostKey::Up);
    if (p.stickY > 0) Set(keys, HostKey::Down);
  }
  return keys;
}

void Gamepads::Motion(uint64_t elapsedUs, int& dx, int& dy) {
  double vx = 0, vy = 0;
  for (const Pad& p : pads_) {
    if (p.controller == nullptr) continue;
    vx += StickSpeed(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_RIGHTX));
    vy += StickSpeed(SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_RIGHTY));
  }
  // A centred axis drops its fraction, or it would leak into the next push.
  if (vx == 0) restX_ = 0;
  if (vy == 0) restY_ = 0;
  const double seconds = double(elapsedUs) / 1e6;
  // At 150 pixels a second, readings 2000 us apart add 0.3 each: three give 0, the fourth reaches
  // 1.2, gives 1 and keeps 0.2.
  dx = Whole(restX_, vx * seconds);
  dy = Whole(restY_, vy * seconds);
}

int Gamepads::Count() const {
  int n = 0;
  for (const Pad& p : pads_) n += p.controller != nullptr;
  return n;
}

}  // namespace kal
