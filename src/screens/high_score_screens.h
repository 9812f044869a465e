// High-score table and name entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void ShowHighScores(Game& g);
void EnterHighScore(Game& g);

}  // namespace kal
