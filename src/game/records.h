// Ship, shots and enemy slots: the field test and the change of an enemy into an explosion.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

bool InField(uint16_t x, uint16_t y);
void MakeExplosion(Game& g, EnemySlot& slot);

}  // namespace kal
