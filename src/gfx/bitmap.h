// Monochrome bitmap loader: draws a 1-bit BMP onto the drawing page at the field's origin.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void LoadBitmap(Game& g, std::string_view fileName);

}  // namespace kal
