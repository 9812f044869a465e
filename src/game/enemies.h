// Enemy spawning and movement.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void SpawnEnemies(Game& g);
void MoveEnemies(Game& g);

}  // namespace kal
