// A one-bit BMP as the game's sheet loader reads it, built in a test from a pixel rule:
// the 14-byte file header, the 40-byte information header, rows bottom-up padded to 4 bytes.
#pragma once

#include <string>

namespace kal::test {

template <typename PixelSet>
std::string OneBitBmp(int width, int height, PixelSet set) {
  const int rowBytes = (width + 31) / 32 * 4;
  std::string bmp(62, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 62;  // pixel data right after the headers and the two-entry colour table
  bmp[14] = 40;
  bmp[18] = static_cast<char>(width & 0xFF);
  bmp[19] = static_cast<char>(width >> 8);
  bmp[22] = static_cast<char>(height);
  bmp[26] = 1;  // one plane
  bmp[28] = 1;  // one bit per pixel
  for (int y = height - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(rowBytes), '\0');
    for (int x = 0; x < width; ++x)
      if (set(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    bmp += row;
  }
  return bmp;
}

}  // namespace kal::test
