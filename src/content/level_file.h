// Level files KALDREON.LV1..LV8: the level's pages and spawn schedule, and the level start.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void LoadLevel(Game& g);

}  // namespace kal
