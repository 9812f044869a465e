// Enemy data file KALDREON.DAT: animations and enemy types.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void LoadEnemyData(Game& g);

}  // namespace kal
