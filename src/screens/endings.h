// Game-over and ending screens.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void GameOver(Game& g);
void TheEnd(Game& g);

}  // namespace kal
