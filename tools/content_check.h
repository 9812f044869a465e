// The content checker: reads a game directory with the game's own loaders on a headless machine
// and reports every way the shipped files break what play relies on, as "FILE:LINE: message"
// (line 0: the file as a whole). Built as a library for the tool and its tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "state/game.h"

namespace kal::check {

// Checks every content file of the directory; returns the number of problems reported.
int CheckContent(const std::filesystem::path& dir, std::ostream& out);

// Where a path ends, by the rules of the enemies' movement: 16-bit positions, 8-bit signed steps,
// an 8-bit move timer counted down before it is tested (frames 0 lasts 256), the next move taken
// in the frame the timer runs out.
struct PathEnd {
  bool left;        // out of the field before the given moves ran out
  uint32_t frames;  // frames moved
  uint16_t x, y;    // where it was when it left, or when the moves ran out
};

PathEnd FollowPath(const EnemyType& type, uint16_t x, uint16_t y);

}  // namespace kal::check
