// Display set-up and the play field: adapter choice, the loading title, the centred 400x200 viewport, centred
// text.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void InitDisplay(Game& g);
void CentreText(Game& g, uint16_t y, std::string_view text);

}  // namespace kal
