#include <gtest/gtest.h>

#include "machine/sdl/view.h"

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
      {{320, 100}, false, {1, 1}},  // too small: still one to one, cropped
      // Hercules 720x348: a pixel 1.55 times as tall as wide.
      {{1280, 960}, true, {1, 2}},
      {{1920, 1080}, true, {2, 3}},
      {{2880, 2160}, true, {4, 6}},
  };
  for (const Case& c : cases) {
    const Size page = c.hercules ? Size{720, 348} : Size{640, 200};
    EXPECT_EQ(IntegerFactors(c.window, page), c.want)
        << c.window.w << "x" << c.window.h << (c.hercules ? " Hercules" : " CGA");
  }
}

TEST(IntegerScale, CentresThePictureOnBlack) {
  EXPECT_EQ(IntegerPlace(1920, 1080, {640, 200}), (Rect{320, 40, 1280, 1000}));
}

}  // namespace
}  // namespace kal::view
