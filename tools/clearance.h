// Trails. The ship and the enemies are drawn over their last image in copy mode and nothing else
// wipes them while they stay in the field, so a picture leaves a trail unless it keeps blank
// margins at least as wide as every step it can make: a step right needs blank columns on its
// left, a step down blank rows above it, and so on. The ship steps by the mouse (up to 10 pixels
// a frame on each axis) and by the keys (6 across, 3 down or up); an enemy's sprites step by the
// move that shows them, and every enemy sprite also by the first move of the explosion that
// takes its place when it is hit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "state/game.h"

namespace kal::check {

struct Report;

// Blank rows and columns around what a picture shows.
struct Margins {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool blank = false;  // shows nothing at all
};
Margins MarginsOf(Game& g, uint8_t sprite);

enum Direction { kRight, kLeft, kDown, kUp };

// One step a picture takes from one frame to the next, and who makes it.
struct Step {
  uint8_t sprite;
  Direction direction;
  int pixels;
  std::string by;  // "the mouse", "type 12 move 2", ...
};

// Every step of play that draws a picture over its own last image: the ship's and, from the loaded
// enemy data, every move's over each sprite of its animation.
std::vector<Step> StepsOfPlay(const Game& g);

// Reports each picture and direction whose margin is narrower than a step in that direction.
void CheckClearance(const std::filesystem::path& dir, Report& r);

}  // namespace kal::check
