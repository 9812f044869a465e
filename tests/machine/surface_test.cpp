#include "machine/surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "machine/font.h"

namespace kal {
namespace {

using Pixel = std::pair<int, int>;

// A freshly opened surface of either adapter.
Surface Open(bool hercules) {
  Surface s(hercules);
  int kind = 0, mode = 0;
  s.DetectAdapter(kind, mode);
  s.OpenGraphics(kind, mode);
  return s;
}

std::set<Pixel> SetPixelsOf(const Surface& s, int page = 0) {
  std::set<Pixel> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.PagePixel(page, x, y)) out.insert({x, y});
  return out;
}

int CountSet(const Surface& s, int page = 0) {
  return static_cast<int>(SetPixelsOf(s, page).size());
}

TEST(SurfaceAdapter, DetectsHerculesOnlyWhenPresentAndOpensWithTheLibraryDefaults) {
  struct Case {
    bool hercules;
    int kind, mode, maxX, maxY;
  } cases[] = {{false, kAdapterCga, kCgaHighMode, 639, 199},
               {true, kAdapterHercules, kHerculesMode, 719, 347}};
  for (const Case& c : cases) {
    Surface s(c.hercules);
    int kind = -1, mode = -1;
    s.DetectAdapter(kind, mode);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(s.RegisterDriver(kDriverHercules), kDriverHercules);
    EXPECT_EQ(s.RegisterDriver(kDriverCga), kDriverCga);
    s.SetColour(0);
    s.SetTextSize(2);
    s.OpenGraphics(kind, mode);
    ASSERT_TRUE(s.IsOpen());
    EXPECT_EQ(s.ScreenMaxX(), c.maxX);
    EXPECT_EQ(s.ScreenMaxY(), c.maxY);
    EXPECT_EQ(s.Width() * s.Height(), static_cast<int>(s.ShownPixels().size()));
    EXPECT_EQ(s.Colour(), 1);
    EXPECT_EQ(s.TextSize(), 1);
    EXPECT_EQ(s.FillPattern(), 1);
    EXPECT_EQ(s.FillColour(), 1);
    EXPECT_EQ(s.ViewportX(), 0);
    EXPECT_EQ(s.ViewportY(), 0);
    EXPECT_EQ(s.PointX(), 0);
    EXPECT_EQ(s.PointY(), 0);
    EXPECT_EQ(CountSet(s), 0);
    s.CloseGraphics();
    EXPECT_FALSE(s.IsOpen());
  }
}

TEST(SurfaceAdapter, AnyKindButHerculesOpensTheColourMode) {
  Surface s(true);
  s.OpenGraphics(3, 0);
  EXPECT_EQ(s.Width(), 640);
  EXPECT_EQ(s.Height(), 200);
}

// Every line sets exactly max(|dx|, |dy|) + 1 pixels, both end points among them, each pixel
// touching the next, and the same pixels whichever end it is drawn from.
TEST(SurfaceLine, EndPointsIncludedAtEverySlopeAndTheSameEitherWay) {
  const int ends[][4] = {{10, 10, 10, 10}, {10, 10, 50, 10}, {10, 10, 10, 60},   {10, 10, 50, 30},
                         {10, 10, 30, 90}, {50, 10, 10, 30}, {10, 90, 60, 10},   {10, 10, 40, 40},
                         {40, 10, 10, 40}, {0, 0, 639, 199}, {100, 50, 103, 51}, {5, 5, 6, 105}};
  for (const auto& e : ends) {
    Surface s = Open(false);
    s.DrawLine(e[0], e[1], e[2], e[3]);
    const auto there = SetPixelsOf(s);
    const int expected = std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1])) + 1;
    EXPECT_EQ(static_cast<int>(there.size()), expected) << e[0] << "," << e[1] << " " << e[2] << "," << e[3];
    EXPECT_TRUE(there.count({e[0], e[1]}));
    EXPECT_TRUE(there.count({e[2], e[3]}));
    for (const auto& [x, y] : there) {  // no stray pixel: each has a neighbour (or is the only one)
      bool near = there.size() == 1;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && there.count({x + dx, y + dy})) near = true;
      EXPECT_TRUE(near);
    }
    s.ClearScreen();
    s.DrawLine(e[2], e[3], e[0], e[1]);
    EXPECT_EQ(SetPixelsOf(s), there);
  }
}

// A line that comes from far outside sets the pixels of the same line drawn from the screen:
// the narrow arithmetic of near lines and the wide one of far lines agree.
TEST(SurfaceLine, AFarLineCrossesTheScreenWhereANearOneDoes) {
  Surface near = Open(false);
  near.SetViewport(0, 0, 399, 199, true);
  near.DrawLine(0, 0, 400, 200);
  ASSERT_EQ(CountSet(near), 399);
  for (const int k : {1 << 10, 1 << 28, 1 << 29, 1 << 30}) {
    Surface far = Open(false);
    far.SetViewport(0, 0, 399, 199, true);
    far.DrawLine(-k, -k / 2, k, k / 2);  // the same slope, half a step up, through the origin
    EXPECT_EQ(SetPixelsOf(far), SetPixelsOf(near)) << k;
  }
}

TEST(SurfaceLine, LineByDrawsFromThePointAndMovesThere) {
  Surface s = Open(false);
  s.SetViewport(119, 0, 519, 199, false);
  s.MoveTo(10, 20);
  s.LineBy(2, 0);
  EXPECT_EQ(s.PointX(), 12);
  EXPECT_EQ(s.PointY(), 20);
  s.MoveBy(-1, -1);
  s.LineBy(0, 2);
  EXPECT_EQ(s.PointX(), 11);
  EXPECT_EQ(s.PointY(), 21);
  // The star's cross: a plus sign centred on (11, 20), in screen columns 129 to 131.
  EXPECT_EQ(SetPixelsOf(s), (std::set<Pixel>{{129, 20}, {130, 20}, {131, 20}, {130, 19}, {130, 21}}));
  s.SetColour(0);
  s.MoveTo(11, 21);
  s.LineBy(0, 0);  // a zero-length line is its one pixel
  EXPECT_EQ(s.PagePixel(0, 130, 21), 0);
}

TEST(SurfaceViewport, OffsetsDrawingWithoutClippingAndDropsOffScreenPixels) {
  Surface s = Open(false);
  s.SetViewport(119, 0, 519, 199, false);
  s.PlotPixel(0, 0, 1);
  s.PlotPixel(410, 5, 1);   // the status column, right of the viewport
  s.PlotPixel(-119, 7, 1);  // screen column 0
  s.PlotPixel(521, 8, 1);   // screen column 640: off the screen
  s.PlotPixel(5, -1, 1);
  s.PlotPixel(5, 200, 1);
  EXPECT_EQ(SetPixelsOf(s), (std::set<Pixel>{{119, 0}, {529, 5}, {0, 7}}));

  s.PlotPixel(1, 1, 1);
  s.SetColour(1);
  s.FillRectangle(395, 100, 420, 110);  // ClearViewport must leave x 401 onwards alone
  s.MoveTo(30, 40);
  s.ClearViewport();
  EXPECT_EQ(s.PointX(), 0);
  EXPECT_EQ(s.PointY(), 0);
  EXPECT_EQ(s.PagePixel(0, 120, 1), 0);
  EXPECT_EQ(s.PagePixel(0, 519, 100), 0);
  EXPECT_EQ(s.PagePixel(0, 520, 100), 1);
  EXPECT_EQ(s.PagePixel(0, 529, 5), 1);
  EXPECT_EQ(s.PagePixel(0, 0, 7), 1);
  s.ClearScreen();
  EXPECT_EQ(CountSet(s), 0);
}

// Nothing a caller passes may write outside the pages (the sanitiser build checks the writes).
TEST(SurfaceViewport, ExtremeCoordinatesAreDroppedSafely) {
  for (bool hercules : {false, true}) {
    Surface s = Open(hercules);
    s.SetViewport(100, 50, 300, 150, false);
    const int far[] = {INT_MIN, INT_MIN + 1, -100000, -1, 100000, INT_MAX - 1, INT_MAX};
    for (int a : far)
      for (int b : far) {
        s.PlotPixel(a, b, 1);
        s.DrawLine(a, b, b, a);
        s.DrawLine(0, 0, a, b);
        s.DrawRectangle(a, b, 0, 0);
        s.FillRectangle(a, b, a, b);
        s.DrawText(a, b, "Hi");
        s.MoveTo(a, b);
        s.LineBy(b, a);
      }
    for (int r : {0, 1, 100000, INT_MAX}) s.FillSector(0, 0, 0, 360, r);
    s.FillSector(INT_MAX, INT_MIN, 0, 360, INT_MAX);
    std::vector<uint8_t> image(s.ImageBytes(0, 0, 29, 29));
    s.GrabImage(-500, -500, -471, -471, image);
    for (int a : far) s.DrawImage(a, a, image, kXorMode);
    // A line across the whole range still crosses the screen as a line.
    s.ClearScreen();
    s.DrawLine(INT_MIN, 0, INT_MAX, 0);
    EXPECT_EQ(CountSet(s), s.Width());
  }
}

TEST(SurfaceFill, PatternZeroErasesWhateverTheColourAndCornersComeInAnyOrder) {
  Surface s = Open(false);
  s.SetFill(1, 1);
  s.FillRectangle(30, 20, 10, 5);  // corners swapped
  EXPECT_EQ(CountSet(s), 21 * 16);
  EXPECT_EQ(s.PagePixel(0, 10, 5), 1);
  EXPECT_EQ(s.PagePixel(0, 30, 20), 1);
  s.SetFill(0, 1);
  s.FillRectangle(12, 7, 28, 18);
  EXPECT_EQ(CountSet(s), 21 * 16 - 17 * 12);
  s.SetFill(1, 0);
  s.FillRectangle(10, 5, 30, 20);
  EXPECT_EQ(CountSet(s), 0);
}

TEST(SurfaceFill, RectangleIsAnOutlineInTheColour) {
  Surface s = Open(false);
  s.DrawRectangle(18, 99, 261, 108);
  EXPECT_EQ(CountSet(s), 2 * 244 + 2 * 8);
  EXPECT_EQ(s.PagePixel(0, 18, 99), 1);
  EXPECT_EQ(s.PagePixel(0, 261, 108), 1);
  EXPECT_EQ(s.PagePixel(0, 19, 100), 0);
}

// Rows and columns a disc covers: 2r + 1 wide, 2 ry + 1 high with ry by the adapter's ratio.
TEST(SurfaceDisc, VerticalRadiusFollowsTheAdapter) {
  struct Case {
    bool hercules;
    int r, ry;
  } cases[] = {{false, 1, 0}, {false, 10, 4}, {false, 20, 8}, {false, 3, 1},
               {true, 1, 0},  {true, 10, 7},  {true, 20, 15}, {true, 4, 3}};
  for (const Case& c : cases) {
    Surface s = Open(c.hercules);
    s.FillSector(100, 100, 0, 360, c.r);
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const auto& [x, y] : SetPixelsOf(s)) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      EXPECT_TRUE(s.PagePixel(0, 200 - x, y) && s.PagePixel(0, x, 200 - y)) << "disc not symmetric";
    }
    EXPECT_EQ(minX, 100 - c.r) << c.r << (c.hercules ? " Hercules" : " CGA");
    EXPECT_EQ(maxX, 100 + c.r);
    EXPECT_EQ(minY, 100 - c.ry) << c.r << (c.hercules ? " Hercules" : " CGA");
    EXPECT_EQ(maxY, 100 + c.ry);
    // Solidly filled: every row is one unbroken run through the centre column.
    for (int y = minY; y <= maxY; ++y) EXPECT_EQ(s.PagePixel(0, 100, y), 1);
  }
}

TEST(SurfaceDisc, FilledWithTheFillAndOutlinedInTheColour) {
  Surface s = Open(false);
  s.SetViewport(119, 0, 519, 199, false);
  s.SetFill(0, 1);  // empty fill, colour 1 outline: a ring
  s.FillSector(40, 60, 0, 360, 20);
  EXPECT_EQ(s.PagePixel(0, 159, 60), 0);  // the centre
  EXPECT_EQ(s.PagePixel(0, 179, 60), 1);  // the rightmost point of the rim
  EXPECT_EQ(s.PagePixel(0, 139, 60), 1);
  EXPECT_EQ(s.PagePixel(0, 159, 52), 1);  // top and bottom of the rim
  EXPECT_EQ(s.PagePixel(0, 159, 68), 1);
  const int ring = CountSet(s);
  EXPECT_GT(ring, 40);
  EXPECT_LT(ring, 120);
  // Solid fill in colour 0 and colour 0 outline: the intro's wipe removes it all.
  s.SetFill(1, 1);
  s.FillSector(40, 60, 0, 360, 20);
  EXPECT_GT(CountSet(s), 400);
  s.SetFill(0, 0);
  s.SetColour(0);
  s.FillSector(40, 60, 0, 360, 20);
  EXPECT_EQ(CountSet(s), 0);
}

// Only whole discs are drawn by the game; a part of a turn keeps to its quarter.
TEST(SurfaceDisc, AQuarterSectorStaysInItsQuarter) {
  Surface s = Open(true);
  s.FillSector(100, 100, 0, 90, 20);
  int n = 0;
  for (const auto& [x, y] : SetPixelsOf(s)) {
    EXPECT_TRUE(x >= 100 && y <= 100) << x << "," << y;
    ++n;
  }
  EXPECT_GT(n, 150);
  EXPECT_EQ(s.PagePixel(0, 120, 100), 1);
  EXPECT_EQ(s.PagePixel(0, 100, 85), 1);
}

TEST(SurfaceImage, GrabAndDrawRoundTripInCopyAndXorMode) {
  for (bool hercules : {false, true}) {
    Surface s = Open(hercules);
    s.SetViewport(119, 0, 519, 199, false);
    s.DrawLine(0, 0, 29, 29);
    s.DrawRectangle(5, 3, 20, 12);
    s.DrawText(2, 20, "Ab");
    std::vector<uint8_t> tile(s.ImageBytes(0, 0, 29, 29));
    s.GrabImage(0, 0, 29, 29, tile);
    auto region = [&](int x0, int y0) {
      std::vector<int> px;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) px.push_back(s.PagePixel(0, 119 + x0 + x, y0 + y));
      return px;
    };
    const auto original = region(0, 0);

    s.SetFill(1, 1);
    s.FillRectangle(100, 100, 129, 129);  // copy mode overwrites every pixel, 0 erases
    s.DrawImage(100, 100, tile, kCopyMode);
    EXPECT_EQ(region(100, 100), original);

    s.FillRectangle(200, 50, 215, 65);  // XOR: inverted where both are set, undone by a second pass
    const auto before = region(190, 40);
    s.DrawImage(190, 40, tile, kXorMode);
    const auto mixed = region(190, 40);
    for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(mixed[i], before[i] ^ original[i]);
    s.DrawImage(190, 40, tile, kXorMode);
    EXPECT_EQ(region(190, 40), before);
  }
}

TEST(SurfaceImage, ShipImageKeepsItsMarginsAndPartlyOffScreenImagesClip) {
  Surface s = Open(false);
  s.SetViewport(119, 0, 519, 199, false);
  s.SetFill(1, 1);
  s.FillRectangle(10, 10, 39, 39);
  std::vector<uint8_t> ship(s.ImageBytes(8, 5, 45, 44));
  s.GrabImage(8, 5, 45, 44, ship);
  s.ClearScreen();
  s.DrawImage(0, 0, ship, kCopyMode);
  // 38 x 40 with the tile 2 columns in and 5 rows down.
  EXPECT_EQ(s.PagePixel(0, 119 + 1, 5), 0);
  EXPECT_EQ(s.PagePixel(0, 119 + 2, 5), 1);
  EXPECT_EQ(s.PagePixel(0, 119 + 31, 34), 1);
  EXPECT_EQ(s.PagePixel(0, 119 + 32, 34), 0);
  EXPECT_EQ(s.PagePixel(0, 119 + 2, 4), 0);
  EXPECT_EQ(s.PagePixel(0, 119 + 2, 35), 0);
  EXPECT_EQ(CountSet(s), 30 * 30);

  s.ClearScreen();
  s.DrawImage(-135, 180, ship, kCopyMode);  // 16 columns off the left edge, 20 rows off the bottom
  EXPECT_EQ(CountSet(s), (30 - 14) * (20 - 5));
  // A buffer too small for the rectangle is left alone rather than overrun.
  std::vector<uint8_t> small(10, 0xAB);
  s.GrabImage(0, 0, 29, 29, small);
  EXPECT_EQ(small, std::vector<uint8_t>(10, 0xAB));
}

TEST(SurfaceText, SetsOnlyGlyphPixelsAndSizeTwoDoublesEveryPixel) {
  Surface s = Open(false);
  s.SetViewport(119, 0, 519, 199, false);
  EXPECT_EQ(s.TextWidth("KALDREON"), 64);
  s.SetFill(1, 1);
  s.FillRectangle(0, 0, 15, 7);
  s.SetColour(1);
  s.DrawText(0, 0, "A ");  // the space and the glyph's gaps leave the filled cell as it was
  EXPECT_EQ(CountSet(s), 16 * 8);
  s.SetColour(0);
  s.DrawText(0, 0, "A");  // colour 0 clears exactly the glyph's pixels
  const Glyph& a = GlyphOf('A');
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(s.PagePixel(0, 119 + col, row), ((a[row] >> (7 - col)) & 1) ^ 1);

  s.ClearScreen();
  s.SetColour(1);
  s.SetTextSize(2);
  EXPECT_EQ(s.TextWidth("GAME OVER"), 144);
  s.DrawText(10, 80, "Go");
  for (int i = 0; i < 2; ++i) {
    const Glyph& g = GlyphOf(i == 0 ? 'G' : 'o');
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(s.PagePixel(0, 119 + 10 + 16 * i + x, 80 + y), (g[y / 2] >> (7 - x / 2)) & 1);
  }
  EXPECT_EQ(s.PointX(), 0);  // drawing text leaves the point where it was
}

// A character across a screen edge shows exactly its on-screen part, at either size.
TEST(SurfaceText, CharactersAcrossTheScreenEdgeKeepTheirVisiblePart) {
  for (int size : {1, 2}) {
    Surface s = Open(true);
    s.SetTextSize(size);
    const int cell = 8 * size;
    s.DrawText(-3, 10, "W");
    s.DrawText(720 - cell + 3, 340 - cell + 12, "W");  // past the right edge and the bottom
    const Glyph& g = GlyphOf('W');
    auto bit = [&](int x, int y) { return (g[y / size] >> (7 - x / size)) & 1; };
    int shown = 0;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        if (x >= 3) {
          EXPECT_EQ(s.PagePixel(0, x - 3, 10 + y), bit(x, y)) << size;
        }
        const int rx = 720 - cell + 3 + x, ry = 340 - cell + 12 + y;
        if (rx < 720 && ry < 348) {
          EXPECT_EQ(s.PagePixel(0, rx, ry), bit(x, y)) << size;
        }
        shown += (x >= 3 ? bit(x, y) : 0) + (rx < 720 && ry < 348 ? bit(x, y) : 0);
      }
    EXPECT_EQ(CountSet(s), shown);
  }
}

TEST(SurfacePages, CgaHasOnePageAndHerculesHidesPageOne) {
  Surface cga = Open(false);
  cga.SetDrawPage(1);
  cga.SetShownPage(1);
  EXPECT_EQ(cga.DrawPage(), 0);
  EXPECT_EQ(cga.ShownPage(), 0);
  cga.PlotPixel(3, 4, 1);
  EXPECT_EQ(cga.ShownPixels()[4 * 640 + 3], 1);

  Surface herc = Open(true);
  EXPECT_EQ(CountSet(herc, 1), 0);  // page 1 starts blank
  herc.SetDrawPage(1);
  const uint64_t changes = herc.ChangeCount();
  herc.PlotPixel(3, 4, 1);
  herc.FillSector(50, 50, 0, 360, 10);
  EXPECT_EQ(herc.ChangeCount(), changes);  // nothing visible moved
  EXPECT_EQ(herc.PagePixel(1, 3, 4), 1);
  EXPECT_EQ(herc.PagePixel(0, 3, 4), 0);
  EXPECT_EQ(herc.ShownPixels()[4 * 720 + 3], 0);
  std::vector<uint8_t> image(herc.ImageBytes(0, 0, 9, 9));
  herc.GrabImage(0, 0, 9, 9, image);  // images come from the drawing page
  herc.SetDrawPage(0);
  herc.DrawImage(100, 100, image, kCopyMode);
  EXPECT_EQ(herc.PagePixel(0, 103, 104), 1);
  EXPECT_GT(herc.ChangeCount(), changes);
  const uint64_t shown = herc.ChangeCount();
  herc.SetShownPage(1);
  EXPECT_GT(herc.ChangeCount(), shown);
  EXPECT_EQ(herc.ShownPixels()[4 * 720 + 3], 1);
}

}  // namespace
}  // namespace kal
