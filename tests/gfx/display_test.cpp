/*
 * Checks the opened display pixel by pixel on both adapters. The fixture opens it before each
 * test, and every expected position comes from the adapter's parameters. Drawing calls take
 * viewport coordinates while PagePixel takes screen coordinates, so the tests add or subtract the
 * field's left edge to pass between them. Text is judged by comparing whole screens with the same
 * word drawn at a known place.
 */
#include "gfx/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"

namespace kal {
namespace {

struct AdapterCase {
  bool hercules;
  int width, height;
  int fieldLeft, fieldRight;  // screen x of viewport x 0 and 400
  int titleX;
};
// The title's x is the field's left edge plus the centring offset in a 400-pixel field: 119 + (400
// - 64) / 2 = 287 for eight letters of 8 pixels, and 159 + 168 = 327 on Hercules.
const AdapterCase kCga{false, 640, 200, 119, 519, 287};
const AdapterCase kHercules{true, 720, 348, 159, 559, 327};

MachineOptions Adapter(bool hercules) {
  MachineOptions o;
  o.hercules = hercules;
  return o;
}

// Returns a copy, so a picture taken before ClearScreen can still be compared afterwards.
std::vector<uint8_t> Shown(const Surface& s) {
  return {s.ShownPixels().begin(), s.ShownPixels().end()};
}

class DisplayTest : public ::testing::TestWithParam<AdapterCase> {
 protected:
  DisplayTest() : m(Adapter(GetParam().hercules)) {}
  void SetUp() override { InitDisplay(g); }
  const AdapterCase& a() const { return GetParam(); }

  // Must stay declared before g, which is constructed from it; members are built in declaration
  // order.
  HeadlessMachine m;
  Game g{m};
};

TEST_P(DisplayTest, OpensTheAdapterAndShowsTheTitleWordCentredOnTheScreen) {
  const Surface& s = g.gfx;
  ASSERT_TRUE(s.IsOpen());
  EXPECT_EQ(s.Width(), a().width);
  EXPECT_EQ(s.Height(), a().height);
  EXPECT_EQ(s.DrawPage(), 0);
  EXPECT_EQ(s.ShownPage(), 0);
  EXPECT_EQ(s.Colour(), 1);
  EXPECT_EQ(s.TextSize(), 1);
  EXPECT_EQ(s.FillPattern(), 0) << "the empty fill, so that a filled box erases";

  // The same word drawn by hand in whole-screen coordinates on a fresh screen of the adapter.
  HeadlessMachine refMachine(Adapter(a().hercules));
  Surface& ref = refMachine.gfx();
  ref.OpenGraphics(a().hercules ? kAdapterHercules : kAdapterCga,
                   a().hercules ? kHerculesMode : kCgaHighMode);
  ref.ClearScreen();
  ref.DrawText(a().titleX, 100, "KALDREON");
  EXPECT_EQ(Shown(s), Shown(ref));
  int lit = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.PagePixel(0, x, y)) {
        ++lit;
        EXPECT_TRUE(x >= a().titleX && x < a().titleX + 64 && y >= 100 && y < 108) << x << "," << y;
      }
  // Without this, two blank screens would compare equal and the test would pass.
  EXPECT_GT(lit, 0);
}

TEST_P(DisplayTest, ThePlayFieldIsCentredAtTheTopWithTheStatusColumnToItsRight) {
  Surface& s = g.gfx;
  EXPECT_EQ(s.ViewportX(), a().fieldLeft);
  EXPECT_EQ(s.ViewportY(), 0);

  // Light the whole screen, then clear the viewport: it covers field x 0..400 and y 0..199.
  s.SetFill(1, 1);
  // The negative x steps back from the viewport's origin to screen x 0: on CGA, -119 + 119.
  s.FillRectangle(-a().fieldLeft, 0, a().width, a().height);
  s.ClearViewport();
  for (int y : {0, 199}) {
    EXPECT_EQ(s.PagePixel(0, a().fieldLeft - 1, y), 1);
    EXPECT_EQ(s.PagePixel(0, a().fieldLeft, y), 0);
    EXPECT_EQ(s.PagePixel(0, a().fieldRight, y), 0);
    EXPECT_EQ(s.PagePixel(0, a().fieldRight + 1, y), 1);
  }
  EXPECT_EQ(s.PagePixel(0, a().fieldLeft, 200), a().hercules ? 1 : 0) << "below the field";

  // Clipping is off: the status column from field x 410 reaches the screen's right edge.
  s.ClearScreen();
  s.PlotPixel(410, 5, 1);
  s.PlotPixel(a().width - 1 - a().fieldLeft, 5, 1);
  EXPECT_EQ(s.PagePixel(0, a().fieldLeft + 410, 5), 1);
  EXPECT_EQ(s.PagePixel(0, a().width - 1, 5), 1);
}

// The offset is (400 - 8 * size * length) / 2: 26 letters give (400 - 208) / 2 = 96. At 51 letters
// the text is 408 pixels wide, the difference drops below zero and nothing may show.
TEST_P(DisplayTest, CentreTextCentresInTheFieldWithAnUnsignedDifference) {
  struct Case {
    std::string text;
    int size;
    int x;  // where it must land, field coordinates; -1: nothing shows
  };
  const Case cases[] = {
      {"", 1, -1},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 96},
      {"GAMEOVER", 2, 136},
      {"SEVENCH", 1, 172},  // 56 pixels: the odd pixel is dropped
      {std::string(51, 'W'), 1, -1},
      {std::string(26, 'W'), 2, -1},
      {std::string(50, 'W'), 1, 0},
  };
  Surface& s = g.gfx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at size " + std::to_string(c.size));
    s.ClearScreen();
    s.SetTextSize(c.size);
    CentreText(g, 30, c.text);
    EXPECT_EQ(s.TextSize(), c.size);
    EXPECT_EQ(s.Colour(), 1);
    const std::vector<uint8_t> centred = Shown(s);
    s.ClearScreen();
    // With x at -1 the screen stays blank, so the comparison then demands that CentreText lit
    // nothing.
    if (c.x >= 0) s.DrawText(c.x, 30, c.text);
    EXPECT_EQ(centred, Shown(s));
  }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, DisplayTest, ::testing::Values(kCga, kHercules),
                         [](const auto& test) { return test.param.hercules ? "Hercules" : "Cga"; });

}  // namespace
}  // namespace kal
