// Game controllers for the windowed machine: several at once, plugged in and out while the game
// runs. A pad is another keyboard and mouse of the PC: the D-pad and the left stick hold the
// cursor keys (a diagonal holds two), the south button Space (fire), Start P, Back Esc, the east
// button Enter, and the right stick moves the mouse. The game reads its keys and its mouse driver
// as ever and cannot tell a pad from the keyboard.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <bitset>
#include <cstdint>

#include "host/pad_stick.h"
#include "machine/host_key.h"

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
  // The keys the pads hold now (read from every open pad's sticks and buttons).
  HostKeys Held();
  // The right sticks' mouse motion over elapsedUs, whole emulated pixels (the rest is kept).
  void Motion(uint64_t elapsedUs, int& dx, int& dy);
  int Count() const;

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    int stickX = 0, stickY = 0;  // the left stick as directions, for the hysteresis
  };
  static constexpr std::size_t kPads = 8;
  std::array<Pad, kPads> pads_{};
  static constexpr uint64_t kReadEveryUs = 2000;
  static constexpr uint64_t kLookForPadsEveryUs = 1000000;
  uint64_t lastUpdateUs_ = 0;
  bool open_ = false;
  double restX_ = 0, restY_ = 0;
};

}  // namespace kal
