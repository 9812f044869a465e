// Game flow: a new game and its eight levels.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void NewGame(Game& g);
void PlayGame(Game& g);

}  // namespace kal
