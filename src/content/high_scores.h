// High-score file KALDREON.SCO: ten names and scores.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void LoadHighScores(Game& g);
void SaveHighScores(Game& g);

}  // namespace kal
