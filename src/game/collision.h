// Collisions of enemies with the player's ship.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void CheckPlayerCollision(Game& g);

}  // namespace kal
