// Player ship and firing.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void MovePlayer(Game& g);

}  // namespace kal
