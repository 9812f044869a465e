// Level intro and outro pages.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void ShowLevelIntro(Game& g);
void ShowLevelOutro(Game& g);

}  // namespace kal
