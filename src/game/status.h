// Status column (lives, score, level) and the banner line.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void ShowLives(Game& g);
void ShowScore(Game& g);
void ShowLevel(Game& g);
void UpdateBanner(Game& g);

}  // namespace kal
