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

// Where a path from (x, y) ends, flown from the type's first move by play's own enemy step.
struct PathEnd {
  bool left;        // out of the field before the given moves ran out
  uint32_t frames;  // frames moved
  uint16_t x, y;    // where it was when it left, or when the moves ran out
};

PathEnd FollowPath(const EnemyType& type, uint16_t x, uint16_t y);

}  // namespace kal::check
