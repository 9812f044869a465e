// The standard uncompressed one-bit BMP: the 14-byte file header, the 40-byte information header,
// a black and white colour table, rows bottom-up, each padded to a multiple of 4 bytes. The art
// tool writes the sprite sheet with it, and the tests their own sheets.
#pragma once

#include <cstdint>
#include <vector>

namespace kal::art {

// A width x height picture where set(x, y), counted from the top left, tells a pixel of colour 1.
template <typename PixelSet>
std::vector<uint8_t> OneBitBmp(int width, int height, PixelSet set) {
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  const uint32_t rowBytes = (w + 31) / 32 * 4;
  constexpr uint32_t kPixelOffset = 14 + 40 + 8;
  const uint32_t imageBytes = rowBytes * h;
  std::vector<uint8_t> out;
  out.reserve(kPixelOffset + imageBytes);
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  u32(kPixelOffset + imageBytes);
  u16(0);
  u16(0);
  u32(kPixelOffset);
  u32(40);
  u32(w);
  u32(h);
  u16(1);  // planes
  u16(1);  // bits per pixel
  u32(0);  // no compression
  u32(imageBytes);
  u32(2835);  // 72 dots per inch
  u32(2835);
  u32(2);  // colours used
  u32(2);
  u32(0x00000000);  // colour 0: black
  u32(0x00FFFFFF);  // colour 1: white
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x)
      if (set(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace kal::art
