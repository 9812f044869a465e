#include "gfx/sprites.h"

#include <gtest/gtest.h>

#include <string>

#include "one_bit_bmp.h"
#include "support/disk_game.h"

namespace kal {
namespace {

// The picture of tile n: its number in binary along the top row, a diagonal weave that differs
// from tile to tile, and its bottom-right corner, so a tile cut one pixel off shows.
bool TilePixel(int n, int x, int y) {
  if (y == 0 && x < 5) return (n >> x) & 1;
  if (x == 29 && y == 29) return true;
  return (x + 2 * y + n) % 9 == 0;
}

// A 320x100 sheet (wider and taller than the 300x90 that is used), rows padded to 4 bytes.
std::string Sheet() {
  const auto bmp = art::OneBitBmp(320, 100, [](int x, int y) {
    return x < 300 && y < 90 ? TilePixel(y / 30 * 10 + x / 30 + 1, x % 30, y % 30) : (x + y) % 2 == 0;
  });
  return {bmp.begin(), bmp.end()};
}

class SpritesTest : public ::testing::TestWithParam<bool> {
 protected:
  SpritesTest() : d(GetParam()) { d.dir.Write("kaldreon.spr", Sheet()); }

  // Draws an image in copy mode at (50, 50) over a solid field and checks every pixel of the box
  // it should cover, and the ring around it, which must stay set.
  void ExpectImage(int image, int width, int height, bool (*expected)(int x, int y), const char* what) {
    Surface& s = d.g.gfx;
    s.SetFill(1, 1);
    s.FillRectangle(0, 0, 399, 199);
    s.SetFill(0, 1);
    s.DrawImage(50, 50, d.g.sprites.images[image], kCopyMode);
    int wrong = 0;
    for (int y = -1; y <= height; ++y)
      for (int x = -1; x <= width; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < width && y < height;
        wrong += d.FieldPixel(50 + x, 50 + y) != (inside ? expected(x, y) : 1);
      }
    EXPECT_EQ(wrong, 0) << what << " " << image;
  }
  test::DiskGame d;
};

template <int N>
bool Tile(int x, int y) {
  return TilePixel(N, x, y);
}

TEST_P(SpritesTest, CutsTheThirtyTilesOffTheGrid) {
  LoadSprites(d.g);
  constexpr bool (*tiles[])(int, int) = {
      Tile<1>,  Tile<2>,  Tile<3>,  Tile<4>,  Tile<5>,  Tile<6>,  Tile<7>,  Tile<8>,  Tile<9>,  Tile<10>,
      Tile<11>, Tile<12>, Tile<13>, Tile<14>, Tile<15>, Tile<16>, Tile<17>, Tile<18>, Tile<19>, Tile<20>,
      Tile<21>, Tile<22>, Tile<23>, Tile<24>, Tile<25>, Tile<26>, Tile<27>, Tile<28>, Tile<29>, Tile<30>};
  for (int n = 1; n <= 30; ++n) ExpectImage(n, 30, 30, tiles[n - 1], "tile");
}

TEST_P(SpritesTest, TheShipIsTileOneWithItsMargins) {
  LoadSprites(d.g);
  // 2 columns left, 6 right, 5 rows above and below.
  ExpectImage(
      0, 38, 40,
      [](int x, int y) { return x >= 2 && x < 32 && y >= 5 && y < 35 && TilePixel(1, x - 2, y - 5); },
      "ship");
}

TEST_P(SpritesTest, LeavesTheFieldBlankAndPageZeroForDrawing) {
  Surface& s = d.g.gfx;
  s.PlotPixel(399, 199, 1);
  LoadSprites(d.g);
  EXPECT_EQ(s.DrawPage(), 0);
  int setOnPage1 = 0, setOnPage0 = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      setOnPage0 += s.PagePixel(0, x, y);
      setOnPage1 += s.PagePixel(1, x, y);
    }
  EXPECT_EQ(setOnPage1, 0) << "page 1 holds nothing afterwards";
  if (GetParam()) {
    // Hercules: the sheet went to the hidden page; the shown page kept the title word and our dot.
    EXPECT_GT(setOnPage0, 1);
    EXPECT_EQ(d.FieldPixel(399, 199), 1);
  } else {
    // CGA has one page: the sheet and the ship were drawn on it, then the field was cleared.
    EXPECT_EQ(setOnPage0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, SpritesTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Hercules" : "Cga"; });

}  // namespace
}  // namespace kal
