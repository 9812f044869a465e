// Level pages: the story text before every level and after every cleared one, centred in the play
// field until a click. The closing page also silences any effect, gives level 7's five extra lives
// and cancels a "TARGET NEAR!" banner still running.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void ShowLevelIntro(Game& g);
void ShowLevelOutro(Game& g);

}  // namespace kal
