#include "gfx/sprites.h"

#include <new>

#include "gfx/bitmap.h"

namespace kal {

namespace {
// Images are reserved here, once; running out of memory is the run-time error 203.
std::span<uint8_t> Reserve(Game& g, std::vector<uint8_t>& image, int x1, int y1, int x2, int y2) {
  try {
    image.resize(g.gfx.ImageBytes(x1, y1, x2, y2));
  } catch (const std::bad_alloc&) {
    g.m.RuntimeError(kErrOutOfMemory, "GetMem", "");
  }
  return image;
}
}  // namespace

void LoadSprites(Game& g) {
  g.gfx.SetDrawPage(1);
  LoadBitmap(g, "kaldreon.spr");
  // Tile n of the sheet: ten to a row, 30x30 each.
  for (int n = 1; n <= 30; ++n) {
    const int x = ((n - 1) % 10) * 30;
    const int y = ((n - 1) / 10) * 30;
    g.gfx.GrabImage(x, y, x + 29, y + 29, Reserve(g, g.sprites.images[n], 0, 0, 29, 29));
  }
  g.gfx.ClearViewport();

  // The ship is tile 1 with blank margins: 2 columns left, 6 right, 5 rows above and below.
  g.gfx.DrawImage(10, 10, g.sprites.images[1], kCopyMode);
  g.gfx.GrabImage(8, 5, 45, 44, Reserve(g, g.sprites.images[0], 8, 5, 45, 44));
  g.gfx.ClearViewport();

  g.gfx.SetPaletteEntry(1, 31);
  g.gfx.SetDrawPage(0);
}

}  // namespace kal
