/*
 * Pins down the window geometry and scaling arithmetic with worked numbers: the 4:3 picture inside
 * a window, the window's size at first start and when restored, the sampling table for stretching,
 * and mouse motion. The first four tests call plain functions, mostly from tables of cases. The
 * motion scaler alone carries something from call to call, the fractions it has not yet given out.
 */
#include "host/view.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kal::view {

TEST(Letterbox, CentresTheLargestFourByThreeRectangle) {
  struct Case {
    int w, h;
    Rect want;
  };
  // At 1920x1080 the height is the limit: 1080 * 4 / 3 = 1440 wide, and the 480 left over is split
  // into 240 on each side. At 1001x750 the single spare column stays on the right.
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}}, {1280, 1024, {0, 32, 1280, 960}},
      {1001, 750, {0, 0, 1000, 750}}, {641, 481, {0, 0, 641, 480}},       {0, 480, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Letterbox(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(WindowSize, ScaleMultipliesTheBaseAndTheDefaultFitsTheDesktop) {
  EXPECT_EQ(InitialWindowSize(1, false, {}), (Size{640, 480}));
  EXPECT_EQ(InitialWindowSize(2, false, {1920, 1080}), (Size{1280, 960}));
  EXPECT_EQ(InitialWindowSize(3, true, {1920, 1080}), (Size{2160, 1620}));  // asked for: given
  EXPECT_EQ(InitialWindowSize(0, true, {1920, 1080}), (Size{1280, 960}));
  EXPECT_EQ(InitialWindowSize(0, false, {}), (Size{1280, 960}));
  const Size small = InitialWindowSize(0, false, {1366, 768});
  EXPECT_LE(small.h, 768);
  EXPECT_EQ(small.w * 3, small.h * 4);
}

TEST(RestoredWindow, KeepsThePlaceWhileTheTitleBarIsOnADisplayAndShrinksToTheDisplay) {
  const Rect two[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    Size saved;
    std::optional<Point> place;
    Start want;
  };
  // Each side is clamped on its own, so 1600x1200 on the second display becomes 1280x1024 and is
  // no longer 4:3. The displays end at x = 1920 + 1280 = 3200, which puts 3400 off the desktop.
  const Case cases[] = {
      {"no place", {1280, 960}, std::nullopt, {{1280, 960}, std::nullopt}},
      {"on the first display", {1280, 960}, Point{100, 50}, {{1280, 960}, Point{100, 50}}},
      {"on the second, shrunk to it", {1600, 1200}, Point{2000, 10}, {{1280, 1024}, Point{2000, 10}}},
      {"reaching past the edge", {1280, 960}, Point{1800, 500}, {{1280, 960}, Point{1800, 500}}},
      {"a display that is gone", {1280, 960}, Point{3400, 100}, {{1280, 960}, std::nullopt}},
      {"the title bar above the top", {1280, 960}, Point{100, -10}, {{1280, 960}, std::nullopt}},
      {"only a corner on the desktop", {1280, 960}, Point{-1240, 200}, {{1280, 960}, std::nullopt}},
      {"too big for any display", {4000, 3000}, std::nullopt, {{1920, 1080}, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(RestoredWindow(c.saved, c.place, two), c.want) << c.name;
  EXPECT_EQ(RestoredWindow({1280, 960}, Point{5, 5}, {}), (Start{{1280, 960}, std::nullopt}))
      << "no displays known";
}

// Every output pixel of a whole-number ratio is one source pixel; otherwise only seams blend.
TEST(SharpTaps, KeepPixelsCrispAndBlendOnlyAtSeams) {
  struct Case {
    int src, dst;
  };
  for (const Case c :
       {Case{640, 1280}, Case{200, 960}, Case{348, 1080}, Case{720, 1440}, Case{640, 500}, Case{200, 200}}) {
    std::vector<Tap> taps(std::size_t(c.dst));
    SharpTaps(c.src, c.dst, taps);
    int blended = 0;
    for (int i = 0; i < c.dst; ++i) {
      const Tap t = taps[std::size_t(i)];
      ASSERT_LT(t.a, c.src);
      ASSERT_LE(t.a, t.b);
      ASSERT_LE(t.b, t.a + 1);
      ASSERT_LT(t.w, 256);
      if (i > 0) {
        ASSERT_GE(t.a, taps[std::size_t(i - 1)].a) << "monotonic";
      }
      // Pixel i's centre lies within a source pixel it samples.
      const double centre = (i + 0.5) * c.src / c.dst;
      // For 200 to 960, pixel 2 has its centre at 2.5 * 200 / 960 = 0.52, inside source pixel 0.
      // The second sample counts only when its weight is not zero.
      EXPECT_TRUE(int(centre) == t.a || (t.w > 0 && int(centre) == t.b))
          << c.src << "->" << c.dst << " at " << i;
      if (t.w != 0) ++blended;
    }
    if (c.dst % c.src == 0) {
      EXPECT_EQ(blended, 0) << c.src << "->" << c.dst;
    }
    if (c.dst >= c.src) {
      EXPECT_LE(blended, c.src) << c.src << "->" << c.dst;  // at most one per seam
    }
    EXPECT_EQ(taps.front().a, 0);
    EXPECT_EQ(taps.back().a + (taps.back().w ? 1 : 0), c.src - 1);
  }
}

TEST(MotionScaler, MovesInEmulatedPixelsWhateverTheWindowAndKeepsFractions) {
  MotionScaler m;
  m.Configure({1280, 960}, {640, 200});
  int dx = 0, dy = 0, sumX = 0, sumY = 0;
  // The axes scale separately: 10 * 640 / 1280 = 5 across and 48 * 200 / 960 = 10 down.
  m.Move(10, 48, dx, dy);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, 10);
  // Slow motion, one window pixel at a time, is not lost.
  for (int i = 0; i < 96; ++i) {
    // One step is worth half a pixel across and about a fifth down, so 96 steps reach 48 and 20
    // only if the remainders are carried over.
    m.Move(1, 1, dx, dy);
    sumX += dx, sumY += dy;
  }
  EXPECT_EQ(sumX, 48);
  EXPECT_EQ(sumY, 20);
  // And the way back comes back to the same place.
  for (int i = 0; i < 96; ++i) {
    m.Move(-1, -1, dx, dy);
    sumX += dx, sumY += dy;
  }
  EXPECT_EQ(sumX, 0);
  EXPECT_EQ(sumY, 0);
  m.Configure({2880, 2160}, {720, 348});
  m.Move(400, 2160, dx, dy);
  EXPECT_EQ(dx, 100);
  EXPECT_EQ(dy, 348);
}

}  // namespace kal::view
