// The sprite sheet's source and its bitmap: the 30 tiles of 30x30 are kept as text art
// (art/sprites.txt, '#' set, '.' clear) and turned into the 300x90 one-bit BMP the game loads
// as kaldreon.spr. Shared by the art tool and by the test that keeps the two in step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "one_bit_bmp.h"

namespace kal::art {

inline constexpr int kTile = 30;
inline constexpr int kTiles = 30;
inline constexpr int kSheetWidth = 300;  // ten tiles a row
inline constexpr int kSheetHeight = 90;  // three rows of tiles

// The sheet as one byte per pixel (0 or 1), row by row from the top, kSheetWidth wide.
using Sheet = std::vector<uint8_t>;

// Reads the text art: each tile is a line "tile N: what it shows" and then 30 rows of 30
// characters. Lines outside a tile are comments. Every tile 1..30 must appear once. On a fault
// returns false with "LINE: message" in `error`.
inline bool ParseArt(std::string_view text, Sheet& sheet, std::string& error) {
  sheet.assign(kSheetWidth * kSheetHeight, 0);
  std::vector<bool> seen(kTiles + 1, false);
  int lineNo = 0;
  int tile = 0;     // tile being read, 0 between tiles
  int tileRow = 0;  // rows of it read so far
  std::size_t pos = 0;
  auto fail = [&](const std::string& message) {
    error = std::to_string(lineNo) + ": " + message;
    return false;
  };
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (tile == 0) {
      if (!line.starts_with("tile ")) continue;
      int n = 0;
      std::size_t i = 5;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') n = n * 10 + (line[i++] - '0');
      if (i == 5 || i >= line.size() || line[i] != ':') return fail("expected 'tile N: description'");
      if (n < 1 || n > kTiles) return fail("tile number outside 1..30");
      if (seen[n]) return fail("tile " + std::to_string(n) + " appears twice");
      seen[n] = true;
      tile = n;
      tileRow = 0;
      continue;
    }
    if (line.size() != kTile) return fail("a tile row must be 30 characters");
    const int x0 = ((tile - 1) % 10) * kTile;
    const int y0 = ((tile - 1) / 10) * kTile + tileRow;
    for (int x = 0; x < kTile; ++x) {
      const char c = line[x];
      if (c != '#' && c != '.') return fail("only '#' and '.' may draw a tile");
      sheet[y0 * kSheetWidth + x0 + x] = c == '#' ? 1 : 0;
    }
    if (++tileRow == kTile) tile = 0;
  }
  if (tile != 0) return fail("tile " + std::to_string(tile) + " ends early");
  for (int n = 1; n <= kTiles; ++n)
    if (!seen[n]) return fail("tile " + std::to_string(n) + " is missing");
  return true;
}

// The sheet as the one-bit BMP the game loads.
inline std::vector<uint8_t> EncodeBmp(const Sheet& sheet) {
  return OneBitBmp(kSheetWidth, kSheetHeight, [&](int x, int y) { return sheet[y * kSheetWidth + x] != 0; });
}

}  // namespace kal::art
