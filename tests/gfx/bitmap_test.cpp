#include "gfx/bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

// Pictures as rows of text, top row first: '#' set, '.' clear.
using Picture = std::vector<std::string>;

void Put16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A 1-bit BMP the way the published layout has it: 54-byte headers, a two-entry colour table, rows
// bottom first, padded to 4 bytes. The padding is filled with set bits so that a loader that reads
// it as pixels shows it. `height` overrides the height field (its low byte is all that counts).
std::string Bmp(const Picture& rows, uint32_t heightField, uint32_t offsetField = 62) {
  const std::size_t width = rows.empty() ? 0 : rows[0].size();
  const std::size_t rowBytes = (width + 7) / 8;
  const std::size_t padding = (4 - rowBytes % 4) % 4;
  std::string s(62, '\0');
  s[0] = 'B';
  s[1] = 'M';
  s[10] = static_cast<char>(offsetField & 0xFF);
  s[11] = static_cast<char>(offsetField >> 8);
  s[14] = 40;
  Put16(s, 18, static_cast<uint32_t>(width));
  Put16(s, 22, heightField);
  s[26] = 1;                                        // planes
  s[28] = 1;                                        // bits per pixel
  s[58] = s[59] = s[60] = static_cast<char>(0xFF);  // colour 1 white
  s.resize(offsetField % 256, '\0');
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    std::string bytes(rowBytes, '\0');
    for (std::size_t x = 0; x < width; ++x)
      if ((*r)[x] == '#') bytes[x / 8] = static_cast<char>(bytes[x / 8] | (0x80 >> (x % 8)));
    // The unused bits of the last byte are set as well: they must be ignored.
    if (width % 8) bytes.back() = static_cast<char>(bytes.back() | (0xFF >> (width % 8)));
    s += bytes + std::string(padding, static_cast<char>(0xFF));
  }
  return s;
}

Picture Pattern(std::size_t width, std::size_t height) {
  Picture p(height, std::string(width, '.'));
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      if ((x * 7 + y * 3) % 5 == 0 || x == width - 1) p[y][x] = '#';
  return p;
}

class BitmapTest : public ::testing::Test {
 protected:
  // The drawing page over a box of the field, as rows of text.
  Picture Drawn(int width, int height) const {
    Picture p(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (d.FieldPixel(x, y)) p[y][x] = '#';
    return p;
  }
  int Load(const std::string& bytes) {
    d.dir.Write("SHEET.BMP", bytes);
    return d.Stop([&] { LoadBitmap(d.g, "SHEET.BMP"); });
  }
  test::DiskGame d;
};

TEST_F(BitmapTest, RowsOfEveryPaddingLandBottomUpAtTheFieldOrigin) {
  for (std::size_t width : {1u, 32u, 300u}) {
    d.g.gfx.ClearViewport();
    const Picture picture = Pattern(width, 6);
    // Exactly as long as the rows with their padding: one byte too many read would stop the run.
    ASSERT_EQ(Load(Bmp(picture, 6)), -1) << width;
    EXPECT_EQ(Drawn(static_cast<int>(width) + 1, 7),
              [&] {
                Picture framed = picture;
                for (std::string& r : framed) r += '.';
                framed.push_back(std::string(width + 1, '.'));
                return framed;
              }())
        << "width " << width;
  }
}

TEST_F(BitmapTest, OnlyTheLowBytesOfHeightAndOffsetCount) {
  // A height field of 300 gives 44 rows; an offset of 62 + 256 is read as 62.
  const Picture picture = Pattern(9, 44);
  ASSERT_EQ(Load(Bmp(picture, 300, 62 + 256)), -1);
  EXPECT_EQ(Drawn(9, 44), picture);
}

TEST_F(BitmapTest, DrawsOverThePageAndLeavesTheDrawingStateAlone) {
  Surface& s = d.g.gfx;
  s.PlotPixel(0, 0, 1);
  s.PlotPixel(3, 1, 1);
  s.SetColour(0);
  s.SetFill(1, 1);
  s.SetTextSize(2);
  // Its colour table maps bit 1 to black: set bits are drawn in colour 1 all the same.
  std::string bytes = Bmp({"...#", "#..."}, 2);
  bytes[58] = bytes[59] = bytes[60] = 0;
  ASSERT_EQ(Load(bytes), -1);
  EXPECT_EQ(Drawn(4, 2), (Picture{"#..#", "#..#"})) << "clear bits leave the page as it was";
  EXPECT_EQ(s.Colour(), 0);
  EXPECT_EQ(s.FillPattern(), 1);
  EXPECT_EQ(s.TextSize(), 2);
}

TEST_F(BitmapTest, EmptyPicturesReadNoPixelData) {
  // The file ends at the pixel-data offset: reading any pixel byte would stop the run.
  std::string zeroHeight = Bmp(Pattern(8, 3), 0);
  zeroHeight.resize(62);
  EXPECT_EQ(Load(zeroHeight), -1);
  // A width of 0 makes every row empty, padding included.
  std::string zeroWidth = Bmp(Pattern(8, 3), 3);
  zeroWidth[18] = 0;
  zeroWidth.resize(62);
  EXPECT_EQ(Load(zeroWidth), -1);
  EXPECT_EQ(Drawn(8, 3), Picture(3, "........"));
}

TEST_F(BitmapTest, AMissingOrShortFileStops) {
  EXPECT_EQ(d.Stop([&] { LoadBitmap(d.g, "NONE.BMP"); }), kErrFileNotFound);
  std::string cut = Bmp(Pattern(16, 4), 4);
  cut.pop_back();
  EXPECT_EQ(Load(cut), kErrReadPastEnd);
}

TEST_F(BitmapTest, ReadsWhatARealImageToolWrites) {
  // Written by ImageMagick from the .pbm beside it, negated so that the figure is white:
  //   convert imagemagick_13x5.pbm -negate -type bilevel BMP3:imagemagick_13x5.bmp
  const std::filesystem::path fixture =
      std::filesystem::path(KALDREON_SOURCE_DIR) / "tests/gfx/fixtures/imagemagick_13x5.bmp";
  std::ifstream in(fixture, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), 82u);
  ASSERT_EQ(bytes[28], 1) << "one bit per pixel";
  ASSERT_EQ(bytes[30], 0) << "uncompressed";
  ASSERT_EQ(bytes[10], 62) << "pixel data right after the two-colour table";
  ASSERT_EQ(Load(bytes), -1);
  EXPECT_EQ(Drawn(14, 6), (Picture{"#...........#.", "##.........#..", "#.#.......#...", "#..#..........",
                                   "########....#.", ".............."}));
}

}  // namespace
}  // namespace kal
