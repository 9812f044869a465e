// The two ends of a game: "GAME OVER" over the last picture with a falling tone, and the ending,
// where the last story lines stand beside a sun and a ship flies into it and explodes. Both wait
// for a click.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void GameOver(Game& g);
void TheEnd(Game& g);

}  // namespace kal
