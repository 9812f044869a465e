// The high-score table on screen, and the name entry after a game: a qualifying score makes room
// for itself, takes the player's name from the system keyboard buffer, is saved and shown.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void ShowHighScores(Game& g);
void EnterHighScore(Game& g);

}  // namespace kal
