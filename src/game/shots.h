// Shots, hits and scoring.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void MoveShots(Game& g);

}  // namespace kal
