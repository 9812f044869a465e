// Instructions pages: KALDREON.TXT shown as three pages of 25 lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void ShowInstructions(Game& g);

}  // namespace kal
