// High-score file KALDREON.SCO: ten names and scores.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

// The table the player's scores go into: the one file of the game that the player keeps.
inline constexpr std::string_view kScoreFile = "KALDREON.SCO";

void LoadHighScores(Game& g);
void SaveHighScores(Game& g);

}  // namespace kal
