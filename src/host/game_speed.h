// The game's speed, an assist for the player who wants more time to react: the whole game at 100,
// 90, 80, 70 or 60 % of its pace. The game counts every speed and time-out in frames, so the speed
// is the PC's frame rate: 60 frames a second at 100 %, 42 at 70 %. A recording names the rate it
// was played at and replays at it, whatever the speed is set to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/machine_host.h"

namespace kal {

// In the order the menu steps through them, full speed first.
enum class GameSpeed : uint8_t { Full, P90, P80, P70, P60 };

inline constexpr std::array<int, 5> kGameSpeedPercents = {100, 90, 80, 70, 60};
// The settings file's words for them, in GameSpeed's order.
inline constexpr std::string_view kGameSpeedWords[] = {"100", "90", "80", "70", "60"};

constexpr int SpeedPercent(GameSpeed s) {
  return kGameSpeedPercents[static_cast<std::size_t>(s)];
}

// The frame rate that plays the game at this speed.
constexpr int FrameRateAt(GameSpeed s) {
  return kDefaultFrameRate * SpeedPercent(s) / 100;
}

}  // namespace kal
