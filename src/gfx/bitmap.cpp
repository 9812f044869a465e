#include "gfx/bitmap.h"

namespace kal {

namespace {
void Skip(Game& g, ByteFile& file, int count) {
  for (int i = 0; i < count; ++i) g.m.ReadByte(file);
}
}  // namespace

void LoadBitmap(Game& g, std::string_view fileName) {
  ByteFile file;
  g.m.OpenBytes(file, fileName);

  // Only the low byte of the pixel-data offset, the low half of the width and the low byte of the
  // height are read; the rest of the header is trusted.
  Skip(g, file, 10);
  const uint8_t offset = g.m.ReadByte(file);
  Skip(g, file, 7);
  const uint8_t widthLow = g.m.ReadByte(file);
  const uint8_t widthHigh = g.m.ReadByte(file);
  const uint16_t width = static_cast<uint16_t>(widthLow | (widthHigh << 8));
  Skip(g, file, 2);
  const uint8_t height = g.m.ReadByte(file);
  g.m.SeekByte(file, offset);

  // Rows come bottom row first. A width of 0 makes every row empty: no bytes and no padding, so
  // nothing is drawn and no pixel data is read.
  for (int r = 1; r <= height; ++r) {
    uint8_t byte = 0;
    int bitsLeft = 0;
    uint32_t count = 0;
    for (int x = 0; x < width; ++x) {
      if (bitsLeft == 0) {
        byte = g.m.ReadByte(file);
        bitsLeft = 8;
        ++count;
      }
      --bitsLeft;
      // Most significant bit first; a set bit is colour 1 whatever the colour table says.
      if ((byte >> bitsLeft) & 1) g.gfx.PlotPixel(x, height - r, 1);
    }
    Skip(g, file, static_cast<int>((4 - count % 4) % 4));
  }
  g.m.CloseBytes(file);
}

}  // namespace kal
