// Title screen with instructions, high scores and the hidden cheat key.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void TitleScreen(Game& g);

}  // namespace kal
