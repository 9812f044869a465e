#include <gtest/gtest.h>

#include "host/view.h"

namespace kal::view {
namespace {

TEST(IntegerScale, ChoosesWholeFactorsNearestTheScreenShape) {
  struct Case {
    Size window;
    bool hercules;
    Size want;
  };
  const Case cases[] = {
      // CGA 640x200 is shown 4:3 when a pixel is 2.4 times as tall as wide.
      {{1280, 960}, false, {2, 4}},    // 1280x800: 2x5 would not fit
      {{1920, 1080}, false, {2, 5}},   // 1280x1000, nearer 4:3 than 1920x1000
      {{2560, 1440}, false, {3, 7}},   // 1920x1400
      {{3200, 2400}, false, {5, 12}},  // exactly 4:3
      {{800, 600}, false, {1, 2}},
      {{3840, 2160}, false, {3, 7}},  // 1920x1400: 4x10 is as far off the shape as 2x5
      {{640, 200}, false, {1, 1}},    // the page itself
      {{320, 100}, false, {1, 1}},    // too small: never below one to one
      // Hercules 720x348: a pixel 1.55 times as tall as wide.
      {{1280, 960}, true, {1, 2}},
      {{1920, 1080}, true, {2, 3}},
      {{2880, 2160}, true, {4, 6}},
      {{3840, 2160}, true, {4, 6}},  // 2x3 is the same shape: the larger picture
      {{720, 348}, true, {1, 1}},
      {{640, 480}, true, {1, 1}},
  };
  for (const Case& c : cases) {
    const Size page = c.hercules ? Size{720, 348} : Size{640, 200};
    EXPECT_EQ(IntegerFactors(c.window, page), c.want)
        << c.window.w << "x" << c.window.h << (c.hercules ? " Hercules" : " CGA");
  }
}

TEST(IntegerScale, CentresThePictureOnBlack) {
  EXPECT_EQ(IntegerPlace(1920, 1080, {640, 200}), (Rect{320, 40, 1280, 1000}));
  EXPECT_EQ(IntegerPlace(1920, 1080, {720, 348}), (Rect{240, 18, 1440, 1044}));
  EXPECT_EQ(IntegerPlace(720, 348, {720, 348}), (Rect{0, 0, 720, 348}));
}

// Where not even one to one fits, a cropped page would hide part of the game: the sharp picture.
TEST(IntegerScale, AWindowTooSmallForOneToOneGetsTheSharpPicture) {
  EXPECT_EQ(IntegerPlace(640, 480, {720, 348}), Letterbox(640, 480));
  EXPECT_EQ(IntegerPlace(320, 240, {640, 200}), Letterbox(320, 240));
}

}  // namespace
}  // namespace kal::view
