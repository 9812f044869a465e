// The program's icon for the desktop: the ship (tile 1 of the sprite sheet) in whole-pixel blocks,
// as large as it fits with a margin, on a dark screen with rounded corners. RGBA, row by row from
// the top; the corners are clear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sprite_sheet.h"

namespace kal::art {

inline constexpr int kShipTile = 1;

struct Icon {
  int size = 0;
  std::vector<uint8_t> rgba;
  uint32_t At(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
    return uint32_t{rgba[i]} << 24 | uint32_t{rgba[i + 1]} << 16 | uint32_t{rgba[i + 2]} << 8 | rgba[i + 3];
  }
};

inline constexpr uint32_t kIconScreen = 0x101418FF;  // the dark glass
inline constexpr uint32_t kIconShip = 0xF4F4F4FF;

inline Icon ShipIcon(const Sheet& sheet, int size) {
  Icon icon;
  icon.size = size;
  icon.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  auto set = [&](int x, int y, uint32_t c) {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
    for (int k = 0; k < 4; ++k)
      icon.rgba[i + static_cast<std::size_t>(k)] = static_cast<uint8_t>(c >> (24 - 8 * k));
  };
  // The screen: a square with its corners rounded off by a radius of an eighth of the size.
  const int r = size / 8;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cx = std::clamp(x, r, size - 1 - r), cy = std::clamp(y, r, size - 1 - r);
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, kIconScreen);
    }
  }
  // The ship: its lit pixels' box, blown up by the largest whole factor that leaves a margin.
  const int x0 = ((kShipTile - 1) % 10) * kTile, y0 = ((kShipTile - 1) / 10) * kTile;
  int left = kTile, right = -1, top = kTile, bottom = -1;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x)
      if (sheet[static_cast<std::size_t>((y0 + y) * kSheetWidth + x0 + x)]) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
      }
  if (right < 0) return icon;
  const int w = right - left + 1, h = bottom - top + 1;
  const int factor = std::max(1, size * 3 / 4 / std::max(w, h));
  const int ox = (size - w * factor) / 2, oy = (size - h * factor) / 2;
  for (int y = 0; y < h * factor; ++y)
    for (int x = 0; x < w * factor; ++x)
      if (sheet[static_cast<std::size_t>((y0 + top + y / factor) * kSheetWidth + x0 + left + x / factor)])
        set(ox + x, oy + y, kIconShip);
  return icon;
}

}  // namespace kal::art
