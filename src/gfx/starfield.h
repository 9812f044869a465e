// Starfield: fifty stars falling behind the action.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void InitStars(Game& g);
void MoveStars(Game& g);

}  // namespace kal
