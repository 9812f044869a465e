// The game controllers as both backends read them: the standard layout's buttons (numbered as the
// Gamepad API numbers them; SDL's game controllers are put in the same order) and the four axes,
// -32767..32767. A pad is another keyboard and mouse of the PC: the D-pad and the left stick hold
// the cursor keys (a diagonal holds two), the right stick moves the mouse, Back opens the machine
// menu, and the other buttons send the PC keys the player's pad map gives them (south Space, east
// Enter, Start P unless the player chose otherwise). In the machine menu the D-pad moves, south
// chooses, east goes back, west clears, Back and Start close it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "host/machine_menu.h"
#include "host/pad_stick.h"
#include "machine/host_key.h"
#include "machine/key_map.h"

namespace kal {

enum class PadKey : uint8_t {
  South,
  East,
  West,
  North,
  LeftShoulder,
  RightShoulder,
  LeftTrigger,
  RightTrigger,
  Back,
  Start,
  LeftStick,
  RightStick,
  Up,
  Down,
  Left,
  Right,
  Guide,
  Count
};

struct PadState {
  bool present = false;
  uint32_t buttons = 0;  // a bit per PadKey
  int leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  bool Holds(PadKey k) const { return ((buttons >> static_cast<int>(k)) & 1u) != 0; }
  void Hold(PadKey k) { buttons |= 1u << static_cast<int>(k); }
};

// How often the pads are read: every couple of milliseconds while one is there, once a second
// while none is (to see one plugged in).
inline constexpr uint64_t kPadReadEveryUs = 2000;
inline constexpr uint64_t kLookForPadsEveryUs = 1000000;
// The longest stretch of machine time one reading of the right stick moves the mouse for: a
// reading after a long wait does not fling the pointer across the screen.
inline constexpr uint64_t kPadStepMaxUs = 50000;
inline constexpr int kMaxPads = 8;

// When the pads are next read (host real time): kPadReadEveryUs while one is there, otherwise
// kLookForPadsEveryUs.
class PadClock {
 public:
  bool Due(uint64_t nowUs, bool anyPad) {
    const uint64_t every = anyPad ? kPadReadEveryUs : kLookForPadsEveryUs;
    if (read_ && nowUs >= lastUs_ && nowUs - lastUs_ < every) return false;
    read_ = true;
    lastUs_ = nowUs;
    return true;
  }

 private:
  bool read_ = false;
  uint64_t lastUs_ = 0;
};

// The menu's input from a pad button just pressed; none for a button the menu does not use.
// Back and Start are the menu's close, not an input (PadClosesMenu).
std::optional<MenuInput> MenuInputOfPad(PadKey key);
bool PadClosesMenu(PadKey key);

class PadReader {
 public:
  struct Reading {
    HostKeys held;            // the PC keys the pads hold now
    bool menuWanted = false;  // some pad's Back went down: the menu's button, never the game's
    uint32_t pressed = 0;     // the buttons gone down since the last reading (any pad), a bit per PadKey
    int dx = 0, dy = 0;       // the right sticks' mouse motion, whole emulated pixels
  };
  // The pads now, one per slot of the host's (an absent one holds nothing), at machine time nowUs.
  Reading Read(std::span<const PadState> pads, const KeyMap& map, uint64_t nowUs);
  // Motion starts afresh from nowUs (after the machine stood still).
  void Restart(uint64_t nowUs);
  // The buttons held at the next reading are no keys of the game's until they are let go: the
  // south that chose Resume in the menu is not also a shot.
  void Hush() { hushNext_ = true; }

 private:
  std::array<int, kMaxPads> stickX_{}, stickY_{};  // the left sticks as directions, for the hysteresis
  std::array<uint32_t, kMaxPads> buttons_{};       // as last read
  std::array<uint32_t, kMaxPads> hushed_{};        // held since Hush, not the game's
  bool hushNext_ = false;
  double restX_ = 0, restY_ = 0;  // the motion's fractions of a pixel
  uint64_t lastUs_ = 0;
};

}  // namespace kal
