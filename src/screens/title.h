// Title screen: the name, the credits and the key help; waits for one key or the left button and
// leads to the instructions, the high-score table, the hidden cheat mode, a new game or the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

// The upper-case letter that switches on cheat mode (its capital is nowhere on the title page).
extern const char kCheatKey;

void TitleScreen(Game& g);

}  // namespace kal
