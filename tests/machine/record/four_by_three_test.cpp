// F12's picture: the page in the screen's 4:3 shape at twice its height, every pixel a block,
// nothing lost however thin, saved as the next free name in the pictures directory.
#include "machine/record/four_by_three.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Checks the picture F12 makes of a graphics page, first the scaling alone and then the whole way
// to a file. The scaling tests draw on this page, one byte per pixel in rows from the top, pass it
// to FourByThree and read single greys of the result. The file tests press F12 from an input
// script, let machine time run past it, and look at what the host was told and at the header of
// the PNG on disk.
struct Page {
  int w, h;
  std::vector<uint8_t> px;
  Page(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width * height), 0) {}
  // Not bounds-checked; x and y must lie within the page.
  void Set(int x, int y) { px[static_cast<std::size_t>(y * w + x)] = 1; }
};

int At(const GreyPicture& p, int x, int y) {
  return p.grey[static_cast<std::size_t>(y * p.width + x)];
}

// Height doubles and width follows as 4/3 of it, rounded down: 200 rows give 400 and 533, 348 rows
// give 696 and 928.
TEST(FourByThree, TheScreensShapeAtTwiceItsHeight) {
  const struct { int w, h, outW, outH; } cases[] = {{640, 200, 533, 400}, {720, 348, 928, 696}};
  for (const auto& c : cases) {
    Page page(c.w, c.h);
    const GreyPicture p = FourByThree(page.px, c.w, c.h);
    EXPECT_EQ(p.width, c.outW);
    EXPECT_EQ(p.height, c.outH);
    EXPECT_EQ(p.grey.size(), static_cast<std::size_t>(c.outW * c.outH));
  }
  // An empty page cannot fill 640 by 200, and the answer is a picture of width 0, not a read past
  // its end.
  EXPECT_EQ(FourByThree({}, 640, 200).width, 0) << "a page too small for its size";
}

// Rows are doubled exactly, so horizontal edges can be checked to the pixel. Columns shrink on CGA
// (640 to 533) and grow on Hercules (720 to 928), so the vertical line is checked with some
// leeway.
TEST(FourByThree, PixelsStayBlocksAndNothingThinIsLost) {
  for (const auto& [w, h] : {std::pair{640, 200}, std::pair{720, 348}}) {
    SCOPED_TRACE(w);
    Page page(w, h);
    for (int x = 0; x < w; ++x) page.Set(x, 50);   // a line one pixel high
    for (int y = 0; y < h; ++y) page.Set(301, y);  // a line one pixel wide
    for (int y = 100; y < 120; ++y)
      for (int x = 100; x < 140; ++x) page.Set(x, y);  // a block
    const GreyPicture p = FourByThree(page.px, w, h);
    // Where the thin column lands: 301 * 533 / 640 = 250, or 387 on Hercules.
    const int column = 301 * p.width / w;
    for (int x = 0; x < p.width; ++x) {
      EXPECT_EQ(At(p, x, 100), 255) << x;  // the line's row twice, exactly
      EXPECT_EQ(At(p, x, 101), 255) << x;
      // The thin column crosses these rows too, so two pixels on either side of it are left out.
      if (x < column - 2 || x > column + 2) {
        EXPECT_EQ(At(p, x, 99), 0) << x;
        EXPECT_EQ(At(p, x, 102), 0) << x;
      }
    }
    int brightest = 0;
    for (int x = 0; x < p.width; ++x) brightest = std::max(brightest, At(p, x, 10));
    // On CGA a source column is 0.83 of a picture column wide. Split evenly over two, it would
    // cover 0.42 of each, about 106 of 255 if grey follows coverage. Row 10 is clear of the line
    // and the block.
    EXPECT_GE(brightest, 100) << "the thin column is still there";
    const int cx = 120 * p.width / w, cy = 110 * 2;
    EXPECT_EQ(At(p, cx, cy), 255) << "inside the block: crisp";
    // 30 picture rows further down is page row 125, below the block's last row, 119.
    EXPECT_EQ(At(p, cx, cy + 30), 0) << "below it: black";
  }
}

// A machine that hears where F12 saved its picture.
class ScreenshotHost : public HeadlessMachine {
 public:
  using HeadlessMachine::HeadlessMachine;
  std::vector<std::string> saved;

 protected:
  // Sorts the file names by outcome, so a test can see both what was saved and what was refused.
  void OnScreenshot(std::string_view file, bool ok) override { (ok ? saved : failed).emplace_back(file); }

 public:
  std::vector<std::string> failed;
};

TEST(FourByThree, F12SavesTheNextFreeNameInThePicturesDirectory) {
  test::TempDir dir;
  // The test does not create these directories; the saved files show that the machine does.
  const auto pictures = dir.path() / "Pictures" / "kaldreon";
  ScreenshotHost m(MachineOptions{.picturesDir = pictures});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.gfx().PlotPixel(5, 7, 1);
  m.EndFrame();
  m.LoadInputScript("at 100 key F12 tap\nat 200 key F12 tap\n");
  // Both presses fall within this wait, so both pictures are done when it returns.
  m.DelayMs(300);
  ASSERT_EQ(m.saved.size(), 2u);
  EXPECT_EQ(m.saved[0], (pictures / "kaldreon-001.png").string());
  EXPECT_EQ(m.saved[1], (pictures / "kaldreon-002.png").string());
  const std::string png = dir.Read("Pictures/kaldreon/kaldreon-001.png");
  ASSERT_GT(png.size(), 26u);
  // PNG numbers are big-endian. After the 8-byte signature, the header chunk's length and its
  // type, the width lies at 16, the height at 20 and the colour type at 25, where 0 is greyscale.
  auto be32 = [&](std::size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 533u);
  EXPECT_EQ(be32(20), 400u);
  EXPECT_EQ(png[25], 0) << "grey, never tinted";
  EXPECT_EQ(m.BiosBufferCount(), 0u) << "F12 is the machine's, not the game's";
}

// An F12 that cannot be written is said, leaves no empty file, and the machine plays on.
TEST(FourByThree, AnF12ThatCannotBeWrittenIsSaidAndPlayGoesOn) {
  test::TempDir dir;
  // A plain file under this name makes it impossible to create the directory "kaldreon" below it.
  dir.Write("taken", "a file where the pictures' directory should be");
  ScreenshotHost m(MachineOptions{.picturesDir = dir.path() / "taken" / "kaldreon"});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  m.LoadInputScript("at 100 key F12 tap\n");
  m.DelayMs(300);
  EXPECT_TRUE(m.saved.empty());
  ASSERT_EQ(m.failed.size(), 1u);
  EXPECT_GE(m.NowUs(), 300000u) << "the machine went on";
}

}  // namespace
}  // namespace kal
