// Game controllers for the windowed machine: several at once, plugged in and out while the game
// runs, read into the shared pads' state (host/pads.h, which says what a pad does for the PC and
// the menu). The game reads its keys and its mouse driver as ever and cannot tell a pad from the
// keyboard.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <cstdint>
#include <optional>

#include "host/pads.h"

namespace kal {

class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads() { Close(); }
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Starts the controller subsystem; the pads already plugged in arrive as events.
  bool Open();
  void Close();
  // Reads the pads from their devices: every couple of milliseconds while one is open, once a
  // second while none is (to see one plugged in). nowUs: real time.
  void Update(uint64_t nowUs);
  // A pad plugged in or out: opens or closes it. Other events are not a pad's business.
  void Handle(const SDL_Event& e);
  // Every slot's pad as it is now (an empty slot is not present).
  void States(std::array<PadState, kMaxPads>& out) const;
  int Count() const;

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
  };
  std::array<Pad, kMaxPads> pads_{};
  PadClock clock_;
  bool open_ = false;
};

// SDL's game-controller button as the standard layout's; none for one the pads do not use.
std::optional<PadKey> PadKeyOf(uint8_t sdlButton);

}  // namespace kal
