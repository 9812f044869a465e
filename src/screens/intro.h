// Intro animation: the formation's descent, the name and its lines, the discs.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void Intro(Game& g);

}  // namespace kal
