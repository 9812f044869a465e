// Sprite bank: the 30 tiles cut from kaldreon.spr and the ship image made from tile 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void LoadSprites(Game& g);

}  // namespace kal
