/*
 * Checks the 8x8 character shapes, first as eight row bytes with the leftmost pixel in bit 7, then
 * as the surface draws them. The sheet test draws all 128 lower codes into a grid and compares the
 * page's pixels with the glyph bits.
 */
#include "machine/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "machine/surface.h"

namespace kal {
namespace {

int SetPixels(const Glyph& g) {
  int n = 0;
  for (uint8_t row : g) n += std::popcount(row);
  return n;
}

TEST(Font, EveryPrintableCharacterIsDrawnAndDistinct) {
  std::set<Glyph> seen;
  // The space, 32, is left out because it must be blank; it has its own check after the loop.
  for (int c = 33; c <= 126; ++c) {
    const Glyph& g = GlyphOf(static_cast<unsigned char>(c));
    EXPECT_GT(SetPixels(g), 0) << "character " << char(c);
    EXPECT_NE(g, PlaceholderGlyph()) << "character " << char(c);
    EXPECT_TRUE(seen.insert(g).second) << "character " << char(c) << " looks like another";
    // Column 7 is the gap between neighbours.
    for (uint8_t row : g) EXPECT_EQ(row & 1, 0) << "character " << char(c);
  }
  EXPECT_EQ(SetPixels(GlyphOf(' ')), 0);
}

TEST(Font, CapitalsAndDigitsShareOneBaselineAndNoDescender) {
  // Row 6 is the baseline and row 7 the one below it. Q is in neither list, so its shape is free
  // here.
  for (char c : std::string("ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789abcdefhiklmnorstuvwxz")) {
    const Glyph& g = GlyphOf(static_cast<unsigned char>(c));
    EXPECT_NE(g[6], 0) << c << " does not stand on the baseline";
    EXPECT_EQ(g[7], 0) << c << " reaches below the baseline";
  }
  for (char c : std::string("gjpqy,;")) EXPECT_NE(GlyphOf(static_cast<unsigned char>(c))[7], 0) << c;
}

TEST(Font, CodesOutsideThePrintableRangeShowTheBox) {
  for (int c : {0, 9, 13, 31, 127, 128, 200, 255}) {
    EXPECT_EQ(GlyphOf(static_cast<unsigned char>(c)), PlaceholderGlyph()) << c;
  }
  EXPECT_GT(SetPixels(PlaceholderGlyph()), 0);
}

// Renders the whole character set through the surface. With KALDREON_FONT_SHEET set to a file
// name it is written there as a PGM picture for a look by eye.
TEST(Font, CharacterSheetRendersEveryCellInItsPlace) {
  Surface s;
  s.OpenGraphics(kAdapterCga, kCgaHighMode);
  // Cells are 10 apart and glyphs 8 wide, so neighbours never overlap: "A", code 65, is in column
  // 1, row 4 and starts at (14, 44).
  for (int c = 0; c < 128; ++c) {
    // The text is passed with its length, since code 0 would end an ordinary string at once.
    const char text[1] = {static_cast<char>(c)};
    s.DrawText((c % 16) * 10 + 4, (c / 16) * 10 + 4, std::string_view(text, 1));
  }
  s.SetTextSize(2);
  s.DrawText(4, 90, "Kaldreon GAME OVER");
  s.SetTextSize(1);
  s.DrawText(4, 110, "The quick brown fox jumps over the lazy dog. 0123456789");
  s.DrawText(4, 120, "Well done! You're in the top ten. (a+b)*[c-d]/{e}<f>=g;h:i,j\"k'l?");
  s.DrawText(4, 130, "No. Name                           Level  Score");
  for (int c = 0; c < 128; ++c) {
    const Glyph& g = GlyphOf(static_cast<unsigned char>(c));
    const int x0 = (c % 16) * 10 + 4, y0 = (c / 16) * 10 + 4;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        ASSERT_EQ(s.PagePixel(0, x0 + col, y0 + row), (g[row] >> (7 - col)) & 1) << c;
  }
  if (const char* file = std::getenv("KALDREON_FONT_SHEET")) {
    std::ofstream out(file, std::ios::binary);
    out << "P5\n" << s.Width() << ' ' << 140 << "\n255\n";
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < s.Width(); ++x) out.put(s.PagePixel(0, x, y) ? char(255) : char(0));
  }
}

}  // namespace
}  // namespace kal
