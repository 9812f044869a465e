// The shipped sprite sheet against its text art, and the art as the game's sprite bank sees it.
#include "sprite_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gfx/display.h"
#include "gfx/sprites.h"
#include "machine/headless/headless_machine.h"
#include "state/game.h"

namespace kal {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

art::Sheet ShippedArt() {
  art::Sheet sheet;
  std::string error;
  EXPECT_TRUE(art::ParseArt(ReadFile(KALDREON_SOURCE_DIR "/art/sprites.txt"), sheet, error)) << error;
  return sheet;
}

int ArtPixel(const art::Sheet& sheet, int tile, int x, int y) {
  return sheet[(((tile - 1) / 10) * 30 + y) * art::kSheetWidth + ((tile - 1) % 10) * 30 + x];
}

TEST(SpriteSheet, CommittedBitmapIsTheArtConverted) {
  const auto bmp = art::EncodeBmp(ShippedArt());
  const std::string shipped = ReadFile(KALDREON_SOURCE_DIR "/data/kaldreon.spr");
  ASSERT_EQ(shipped.size(), bmp.size()) << "run build/kaldreon-art after changing art/sprites.txt";
  EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), shipped.begin(), [](uint8_t a, char b) {
    return a == uint8_t(b);
  })) << "data/kaldreon.spr is out of date: run build/kaldreon-art";
}

TEST(SpriteSheet, BitmapHasTheStandardOneBitLayout) {
  art::Sheet sheet(art::kSheetWidth * art::kSheetHeight, 0);
  sheet[0] = 1;                                                 // top-left pixel
  sheet[(art::kSheetHeight - 1) * art::kSheetWidth + 299] = 1;  // bottom-right pixel
  const auto bmp = art::EncodeBmp(sheet);
  auto u32 = [&](std::size_t at) {
    return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24;
  };
  ASSERT_EQ(bmp.size(), 14u + 40u + 8u + 40u * 90u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(u32(2), bmp.size());
  EXPECT_EQ(u32(10), 62u);  // pixels after both headers and the two colours
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 300u);
  EXPECT_EQ(u32(22), 90u);
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);  // planes
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 1);  // bits per pixel
  EXPECT_EQ(u32(30), 0u);                // uncompressed
  EXPECT_EQ(u32(58), 0x00FFFFFFu) << "colour 1 is white";
  // Bottom row first: the bottom-right pixel is the last bit of the first row's 38 bytes, the
  // top-left one the first bit of the last row; rows are padded to 40 bytes.
  EXPECT_EQ(bmp[62 + 37], 0x10);
  EXPECT_EQ(bmp[62 + 89 * 40], 0x80);
}

TEST(SpriteSheet, GameCutsTheTilesAndTheShipFromTheShippedSheet) {
  const art::Sheet sheet = ShippedArt();
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  HeadlessMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  InitDisplay(g);
  LoadSprites(g);
  Surface& s = g.gfx;
  auto field = [&](int x, int y) { return s.PagePixel(0, s.ViewportX() + x, s.ViewportY() + y); };
  for (int tile = 1; tile <= 30; ++tile) {
    s.ClearViewport();
    s.DrawImage(0, 0, g.sprites.images[tile], kCopyMode);
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) differ += field(x, y) != ArtPixel(sheet, tile, x, y);
    EXPECT_EQ(differ, 0) << "tile " << tile;
  }
  // The ship: tile 1 two columns in and five rows down in a 38x40 image.
  s.ClearViewport();
  s.DrawImage(0, 0, g.sprites.images[0], kCopyMode);
  int differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 38; ++x) {
      const bool inTile = x >= 2 && x < 32 && y >= 5 && y < 35;
      differ += field(x, y) != (inTile ? ArtPixel(sheet, 1, x - 2, y - 5) : 0);
    }
  EXPECT_EQ(differ, 0);
}

// What play asks of the pictures: the eraser is blank and every other tile shows something; the
// ship moves up to 10 pixels a frame in an image with margins of 2 on the left, 6 on the right and
// 5 above and below, so its tile keeps columns 0-7 and 26-29 and rows 0-4 and 25-29 clear. An
// enemy's margins follow the steps that show it, which the content checker's trail rule holds
// each tile to (the shipped content passes it).
TEST(SpriteSheet, TilesLeaveNoTrailsAtTheSpeedsOfPlay) {
  const art::Sheet sheet = ShippedArt();
  for (int tile = 1; tile <= 30; ++tile) {
    int set = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) set += ArtPixel(sheet, tile, x, y);
    if (tile == 14) {
      EXPECT_EQ(set, 0) << "the eraser must be blank";
    } else {
      EXPECT_GT(set, 0) << "tile " << tile << " is empty";
    }
  }
  for (int y = 0; y < 30; ++y)
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 26, 27, 28, 29}) {
      EXPECT_EQ(ArtPixel(sheet, 1, x, y), 0) << "ship column " << x;
    }
  for (int y : {0, 1, 2, 3, 4, 25, 26, 27, 28, 29})
    for (int x = 0; x < 30; ++x) {
      EXPECT_EQ(ArtPixel(sheet, 1, x, y), 0) << "ship row " << y;
    }
}

TEST(SpriteSheet, ArtFaultsAreReportedWithTheirLine) {
  const std::string row(30, '.');
  auto tileText = [&](int n) {
    std::string t = "tile " + std::to_string(n) + ": x\n";
    for (int i = 0; i < 30; ++i) t += row + "\n";
    return t;
  };
  std::string all;
  for (int n = 1; n <= 30; ++n) all += tileText(n);
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {tileText(1), "31: tile 2 is missing"},
      {all + tileText(3), "931: tile 3 appears twice"},
      {"tile 1: x\n" + row + "\n" + row.substr(1) + "\n", "3: a tile row must be 30 characters"},
      {"tile 1: x\n" + std::string(29, '.') + "o\n", "2: only '#' and '.' may draw a tile"},
      {"tile 31: x\n", "1: tile number outside 1..30"},
      {"tile 1: x\n" + row + "\n", "2: tile 1 ends early"},
  };
  for (const Case& c : cases) {
    art::Sheet sheet;
    std::string error;
    EXPECT_FALSE(art::ParseArt(c.text, sheet, error));
    EXPECT_EQ(error, c.error);
  }
  art::Sheet sheet;
  std::string error;
  std::string withMark = all;
  withMark.replace(withMark.find(row), 1, "#");  // tile 1, top-left pixel
  EXPECT_TRUE(art::ParseArt("comment line\r\n" + withMark, sheet, error)) << error;
  EXPECT_EQ(sheet[0], 1);
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), 1), 1);
}

}  // namespace
}  // namespace kal
