// The content checker on the shipped data and on small game directories with one fault each.
#include "content_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/enemy_data.h"
#include "fairness.h"
#include "game/enemies.h"
#include "game/records.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "machine/headless/headless_machine.h"
#include "one_bit_bmp.h"
#include "sprite_sheet.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Problems as printed, with the directory taken off the front of every line.
std::string Check(const std::filesystem::path& dir) {
  std::ostringstream out;
  check::CheckContent(dir, out);
  std::string text = out.str();
  const std::string prefix = dir.string() + "/";
  for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
  return text;
}

TEST(ContentCheck, ShippedDataHasNoProblems) {
  std::ostringstream out;
  EXPECT_EQ(check::CheckContent(KALDREON_SOURCE_DIR "/data", out), 0);
  EXPECT_EQ(out.str(), "");
}

// The checker flies paths by play's own step but counts the frames and ends a path itself: every
// shipped type, and the explosion from a spread of places, leaves the field at the very frame the
// game's MoveEnemies takes it out.
TEST(ContentCheck, PathRuleAgreesWithTheGamesOwnMovement) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  HeadlessMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  InitDisplay(g);
  LoadEnemyData(g);
  LoadSprites(g);
  auto playFrames = [&](unsigned type, uint16_t x, uint16_t y) {
    for (EnemySlot& s : g.slots) s.y = kParked;
    EnemySlot& s = g.slots[1];
    s = {x, y, static_cast<uint8_t>(type), 1, g.types[type].frames[1], 1};
    uint32_t frames = 0;
    while (InField(s.x, s.y) && frames < 2000) {
      MoveEnemies(g);
      ++frames;
    }
    return frames;
  };
  ASSERT_GE(g.typeCount, 30);
  for (unsigned t = 1; t <= g.typeCount; ++t) {
    if (t == 5) continue;
    const EnemyType& type = g.types[t];
    const check::PathEnd end = check::FollowPath(type, type.startX, type.startY);
    EXPECT_TRUE(end.left) << "type " << t;
    EXPECT_EQ(end.frames, playFrames(t, type.startX, type.startY)) << "type " << t;
  }
  for (uint16_t y : std::initializer_list<uint16_t>{0, 43, 44, 100, 170, 185})
    for (uint16_t x : std::initializer_list<uint16_t>{0, 200, 370, 395}) {
      const check::PathEnd end = check::FollowPath(g.types[5], x, y);
      EXPECT_TRUE(end.left);
      EXPECT_EQ(end.frames, playFrames(5, x, y)) << x << ", " << y;
    }
}

// A small game directory that passes every check; each case below breaks one thing in it.
class ContentFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dat =
        "test enemies\n"
        "2\n"
        "2,2,3,1\n"
        "1,14,0\n"
        "types\n"
        "5\n"
        "1,100,0,0,0,2,1\n"
        "1,150,0,0,0,2,1\n"
        "1,200,0,0,2,0,1\n"
        "1,250,0,0,0,2,1\n"
        "2,0,0,4,0,0,2,0,0,127,2\n";
    level = "1\nLEVEL\n1\nDONE\n3\n1,0,2\n";
    txt = "one\ntwo\nthree\n";
    for (int k = 1; k <= 10; ++k)
      sco += std::string("Pilot") + std::string(25, ' ') + "     1\n" + std::to_string(110 - 10 * k) + "\n";
    std::ifstream spr(KALDREON_SOURCE_DIR "/data/kaldreon.spr", std::ios::binary);
    sheet.assign(std::istreambuf_iterator<char>(spr), std::istreambuf_iterator<char>());
  }
  std::string Run() {
    dir.Write("KALDREON.DAT", Crlf(dat));
    for (int n = 1; n <= 8; ++n)
      if (n != 3) dir.Write("KALDREON.LV" + std::to_string(n), Crlf(level));
    dir.Write("KALDREON.LV3", Crlf(level3.empty() ? level : level3));
    dir.Write("KALDREON.TXT", Crlf(txt));
    dir.Write("KALDREON.SCO", Crlf(sco));
    if (!sheet.empty()) dir.Write("kaldreon.spr", sheet);
    return Check(dir.path());
  }
  void Replace(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  test::TempDir dir;
  std::string dat, level, level3, txt, sco, sheet;
};

TEST_F(ContentFaults, SoundDirectoryPasses) {
  EXPECT_EQ(Run(), "");
}

TEST_F(ContentFaults, AnimationFaults) {
  Replace(dat, "2\n2,2,3,1\n1,14,0\n", "3\n2,2\n31,1\n1,14,0\n0,0\n");  // animation 1 on two lines
  Replace(dat, "1,150,0,0,0,2,1\n", "1,150,0,0,0,2,3\n");
  Replace(dat, "1,250,0,0,0,2,1\n", "1,250,0,0,0,2,4\n");
  EXPECT_EQ(Run(),
            "KALDREON.DAT:4: animation 1 frame 2 shows sprite 31; the sprites are 0 to 30\n"
            "KALDREON.DAT:6: animation 3 has no frames\n"
            "KALDREON.DAT:10: type 2 move 1 shows animation 3, which has no frames\n"
            "KALDREON.DAT:12: type 4 move 1 shows animation 4, which the file does not define\n");
}

TEST_F(ContentFaults, TableLimits) {
  std::string many = "21\n";
  for (int a = 1; a <= 21; ++a) many += a == 2 ? "1,14,1\n" : "1,2,1\n";  // 2 stays the explosion's
  Replace(dat, "2\n2,2,3,1\n1,14,0\n", many);
  Replace(dat, "1,100,0,0,0,2,1\n", "7,100,0,0,0,2,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1,1,0,1,1\n");
  EXPECT_EQ(Run(),
            "KALDREON.DAT:2: 21 animations; the table holds 20\n"
            "KALDREON.DAT:26: type 1 has 7 moves; a type holds 6\n");
}

TEST_F(ContentFaults, MissingExplosionAndStartsOutsideTheField) {
  Replace(dat, "5\n1,100", "4\n1,100");
  Replace(dat, "1,150,0,0,0,2,1\n", "1,371,0,0,0,2,1\n");
  Replace(dat, "1,250,0,0,0,2,1\n", "1,250,-10,0,0,2,1\n");
  EXPECT_EQ(Run(),
            "KALDREON.DAT:6: type 5, the explosion, is missing\n"
            "KALDREON.DAT:8: type 2 starts at (371, 0), outside the field; it would vanish unseen\n"
            "KALDREON.DAT:10: type 4 starts at (250, 65526), outside the field; it would vanish unseen\n");
}

// An enemy must be out of the field before its last move's frames run out; leaving in that very
// frame is too late, because the frame goes on with a move the file never gave.
TEST_F(ContentFaults, PathsThatDoNotLeaveTheField) {
  Replace(dat, "1,100,0,0,0,2,1\n", "1,100,0,171,0,1,1\n");         // reaches y 171 on its last frame
  Replace(dat, "1,150,0,0,0,2,1\n", "1,150,0,172,0,1,1\n");         // one frame to spare: fine
  Replace(dat, "1,200,0,0,2,0,1\n", "2,200,0,10,0,0,1,0,0,0,1\n");  // never moves
  Replace(dat, "1,250,0,0,0,2,1\n", "1,250,0,0,-1,1,1\n");  // left and down: out at the bottom in time
  EXPECT_EQ(Run(),
            "KALDREON.DAT:7: type 1 is still in the field at (100, 171) when its moves end after 171 frames\n"
            "KALDREON.DAT:9: type 3 is still in the field at (200, 0) when its moves end after 266 frames\n");
}

TEST_F(ContentFaults, ExplosionMustLeaveFromEveryPlaceAnEnemyCanBeHit) {
  // Three rows down a frame for 20 frames: only what is hit low enough falls out.
  Replace(dat, "2,0,0,4,0,0,2,0,0,127,2\n", "2,0,0,4,0,0,2,20,0,3,2\n");
  EXPECT_EQ(Run(),
            "KALDREON.DAT:11: the explosion of an enemy hit at (0, 0) is still in the field at (0, 60) when "
            "its moves end (and from 42293 more places)\n");
}

TEST_F(ContentFaults, LevelFaults) {
  level3 = "21\n" + std::string(51, 'x') + "\n";
  for (int i = 2; i <= 20; ++i) level3 += "line\n";
  // The 21st intro line is read as the outro count (a text gives 0), then the schedule follows.
  level3 += "not a number\n201\n";
  for (int i = 1; i <= 201; ++i) level3 += i == 150 ? "7\n" : "1\n";
  EXPECT_EQ(Run(),
            "KALDREON.LV3:1: intro page of 21 lines; a page holds 20\n"
            "KALDREON.LV3:2: intro line 1 is 51 characters; a line over 50 does not show\n"
            "KALDREON.LV3:23: schedule of 201 entries; it holds 200\n"
            "KALDREON.LV3:173: schedule entry 150 names type 7; the enemy data defines 5\n");
}

TEST_F(ContentFaults, FilesThatEndEarly) {
  Replace(dat, "1,250,0,0,0,2,1\n2,0,0,4,0,0,2,0,0,127,2\n", "1,250,0,0,0,2,1\n");
  level3 = "1\nLEVEL\n1\nDONE\n3\n1\n";
  EXPECT_EQ(Run(),
            "KALDREON.DAT:10: type 5 has no moves\n"
            "KALDREON.DAT:10: the file ends early; the numbers still to come read as 0\n"
            "KALDREON.LV3:6: the file ends early; the schedule entries still to come read as 0\n");
}

// The game finds its files whatever the case of their names; the lines counted are the file's it read.
TEST_F(ContentFaults, AFileNamedInAnotherCaseIsTheOneChecked) {
  Replace(dat, "1,250,0,0,0,2,1\n2,0,0,4,0,0,2,0,0,127,2\n", "1,250,0,0,0,2,1\n");
  Run();
  std::filesystem::remove(dir.path() / "KALDREON.DAT");
  dir.Write("Kaldreon.dat", Crlf(dat));
  EXPECT_EQ(Check(dir.path()),
            "KALDREON.DAT:10: type 5 has no moves\n"
            "KALDREON.DAT:10: the file ends early; the numbers still to come read as 0\n");
}

TEST_F(ContentFaults, InstructionsScoresAndSheet) {
  txt = "fine\n" + std::string(51, '-') + "\n100% sure\n";
  for (int i = 4; i <= 76; ++i) txt += "\n";
  Replace(sco, "\n50\n", "\n70\n");  // entry 6 above entry 5
  Replace(sco, "Pilot" + std::string(25, ' ') + "     1\n100\n", "Pilot\n100\n");
  // Set the top-left pixel of tile 14 (x 90, y 30): row 59 from the bottom, byte 11, top bit.
  sheet[62 + 59 * 40 + 11] = char(0x20);
  EXPECT_EQ(Run(),
            "KALDREON.TXT:2: line of 51 characters; the page shows 50\n"
            "KALDREON.TXT:3: the first '%' of a line shows as '9'\n"
            "KALDREON.TXT:76: lines after the 75th are never shown\n"
            "KALDREON.SCO:1: entry 1 is not a 30-character name and a level column\n"
            "KALDREON.SCO:12: entry 6 scores more than the one above it\n"
            "kaldreon.spr:0: tile 14, the eraser, has 1 pixels set; it must be blank\n"
            // The explosion's way out shows the eraser, which now leaves its pixel where it jumps from.
            "kaldreon.spr:0: tile 14 leaves a trail: type 5 move 2 steps it 127 down a frame, and it has 0 "
            "blank rows above it\n");
}

// Trails, on a sheet of boxes with known margins: tile 1 (the ship's) and tile 2 fill columns 8-25
// and rows 4-24, every other tile but the eraser columns and rows 5-24.
TEST_F(ContentFaults, PicturesNarrowerThanTheirStepsLeaveTrails) {
  const auto bmp = art::OneBitBmp(300, 90, [](int x, int y) {
    const int tile = y / 30 * 10 + x / 30 + 1, cx = x % 30, cy = y % 30;
    if (tile == 14) return false;
    if (tile == 1 || tile == 2) return cx >= 8 && cx <= 25 && cy >= 4 && cy <= 24;
    return cx >= 5 && cx <= 24 && cy >= 5 && cy <= 24;
  });
  sheet.assign(bmp.begin(), bmp.end());
  Replace(dat, "1,150,0,0,0,2,1\n", "1,150,0,0,0,6,1\n");   // 6 down
  Replace(dat, "1,200,0,0,2,0,1\n", "1,200,0,0,-6,2,1\n");  // 6 left, 2 down
  Replace(dat, "1,250,0,0,0,2,1\n", "1,250,0,0,0,7,1\n");   // 7 down
  Replace(dat, "2,0,0,4,0,0,2,", "2,0,0,4,6,0,1,");         // a hit drifts 6 right, shown by tile 2 and 3
  EXPECT_EQ(
      Run(),
      "kaldreon.spr:0: the ship's image leaves a trail: the mouse steps it 10 down a frame, and it has 9 "
      "blank rows above it\n"
      "kaldreon.spr:0: tile 2 leaves a trail: type 3 move 1 steps it 6 left a frame, and it has 4 blank "
      "columns on its right\n"
      "kaldreon.spr:0: tile 2 leaves a trail: type 4 move 1 steps it 7 down a frame, and it has 4 blank "
      "rows above it (so does type 2 move 1)\n"
      "kaldreon.spr:0: tile 3 leaves a trail: the explosion's first move steps it 6 right a frame, and it "
      "has 5 blank columns on its left (so does type 5 move 1)\n"
      "kaldreon.spr:0: tile 3 leaves a trail: type 3 move 1 steps it 6 left a frame, and it has 5 blank "
      "columns on its right\n"
      "kaldreon.spr:0: tile 3 leaves a trail: type 4 move 1 steps it 7 down a frame, and it has 5 blank "
      "rows above it (so does type 2 move 1)\n"
      // Boxes so far in from the top left of their tiles meet the ship across a gap, and the
      // saucers' steps leave no drawing of them under the limit.
      "kaldreon.spr:0: 21.0 % of the hits on the ship are false kills (the pictures 3 pixels or more "
      "apart); at most 8.0 %\n"
      "kaldreon.spr:0: tile 2: 23.4 % of the hits on the ship are false kills (the pictures 3 pixels or "
      "more apart); at most 15.0 %: its steps leave no drawing under 25.0 %, slow the moves that show it\n"
      "kaldreon.spr:0: tile 3: 18.6 % of the hits on the ship are false kills (the pictures 3 pixels or "
      "more apart); at most 15.0 %: its steps leave no drawing under 25.0 %, slow the moves that show it\n");
}

// Fair hits, on the shipped art: the saucer of tile 2 moved 3 columns right and 8 rows down in its
// tile, away from the part the rule counts, meets the ship across a gap in nearly a third of its
// hits (and with tile 3, shown as often, makes a fifth of all of them false).
TEST_F(ContentFaults, APictureDrawnAwayFromTheRulesAreaFailsFairness) {
  std::ifstream in(KALDREON_SOURCE_DIR "/art/sprites.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  art::Sheet art;
  std::string error;
  ASSERT_TRUE(art::ParseArt(text, art, error)) << error;
  EXPECT_EQ(Run(), "") << "the saucer where it is drawn is fair";
  // Tile 2 is x 30..59, y 0..29 of the sheet.
  art::Sheet moved = art;
  for (int y = 0; y < 30; ++y)
    for (int x = 30; x < 60; ++x) moved[y * art::kSheetWidth + x] = 0;
  for (int y = 0; y + 8 < 30; ++y)
    for (int x = 30; x + 3 < 60; ++x)
      moved[(y + 8) * art::kSheetWidth + x + 3] = art[y * art::kSheetWidth + x];
  const auto bmp = art::EncodeBmp(moved);
  sheet.assign(bmp.begin(), bmp.end());
  EXPECT_EQ(Run(),
            "kaldreon.spr:0: 19.3 % of the hits on the ship are false kills (the pictures 3 pixels or more "
            "apart); at most 8.0 %\n"
            "kaldreon.spr:0: tile 2: 31.3 % of the hits on the ship are false kills (the pictures 3 pixels "
            "or more apart); at most 15.0 %: draw it where the rule's area is\n");
}

// No step excuses a picture: the saucers dive 12 rows a frame and are drawn as full as the blank
// rows above them allow, so no drawing can do better, and they still fail; the checker says to
// slow the dive rather than to redraw.
TEST_F(ContentFaults, APictureItsStepsForcePastTheLimitStillFailsFairness) {
  std::ifstream in(KALDREON_SOURCE_DIR "/art/sprites.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  art::Sheet filled;
  std::string error;
  ASSERT_TRUE(art::ParseArt(text, filled, error)) << error;
  // Tiles 2 and 3 (x 30..89, y 0..29 of the sheet): filled but for 3 columns each side, the 12
  // rows above that the dive needs and the one below that none does.
  for (int y = 0; y < 30; ++y)
    for (int x = 30; x < 90; ++x)
      filled[y * art::kSheetWidth + x] = y >= 12 && y <= 28 && x % 30 >= 3 && x % 30 <= 26;
  const auto bmp = art::EncodeBmp(filled);
  sheet.assign(bmp.begin(), bmp.end());
  Replace(dat, "1,150,0,0,0,2,1\n", "1,150,0,0,0,12,1\n");
  EXPECT_EQ(
      Run(),
      "kaldreon.spr:0: 29.9 % of the hits on the ship are false kills (the pictures 3 pixels or more "
      "apart); at most 8.0 %\n"
      "kaldreon.spr:0: tile 2: 29.9 % of the hits on the ship are false kills (the pictures 3 pixels "
      "or more apart); at most 15.0 %: its steps leave no drawing under 28.1 %, slow the moves that show "
      "it\n"
      "kaldreon.spr:0: tile 3: 29.9 % of the hits on the ship are false kills (the pictures 3 pixels "
      "or more apart); at most 15.0 %: its steps leave no drawing under 28.1 %, slow the moves that show "
      "it\n");
}

// The count of a life lost across a gap: the nearest lit pixels of the ship's image and of the
// picture the rammer showed, across, down or diagonally, on boxes whose gaps are known. The ship
// fills x 10..27 and y 10..29 of its image, every enemy picture x 3..26 and y 2..26 of its tile.
class FairHits : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadEnemyData(g);
    p[0].width = 38;
    p[0].height = 40;
    for (int y = 10; y <= 29; ++y)
      for (int x = 10; x <= 27; ++x) p[0].lit[y][x] = 1;
    for (int n = 1; n <= 30; ++n) {
      p[n].width = p[n].height = 30;
      for (int y = 2; y <= 26; ++y)
        for (int x = 3; x <= 26; ++x) p[n].lit[y][x] = 1;
    }
  }
  static MachineOptions Options() {
    MachineOptions o;
    o.dataDir = KALDREON_SOURCE_DIR "/data";
    return o;
  }
  // Type 1 at its first move, as a slot of play holds it.
  EnemySlot Flying(int x, int y) const {
    return {static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1, 1, g.types[1].frames[1], 1};
  }
  HeadlessMachine m{Options()};
  std::unique_ptr<Game> game = std::make_unique<Game>(m);
  Game& g = *game;
  check::Pictures p{};
};

TEST_F(FairHits, AHitCountsAsFalseWhenNoLitPixelsAreWithinTwo) {
  EnemySlot rammer = Flying(0, 0);
  const uint8_t sprite = check::ShownSprite(g, rammer);
  ASSERT_GE(sprite, 1);
  ASSERT_LE(sprite, 30);
  struct Case {
    int dx, dy, gap;
  };
  const Case cases[] = {
      {0, 0, 0},  {26, 0, 2},  {27, 0, 3},  {29, 0, 3},    {-18, 0, 2},   {-19, 0, 3},
      {0, 29, 2}, {26, 29, 2}, {27, 29, 3}, {-16, -16, 0}, {-17, -11, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check::LitGap(p[0], p[sprite], c.dx, c.dy), c.gap) << c.dx << ", " << c.dy;
    // The same offset from a ship near the field's top left corner, where the enemy's corner may
    // have gone below 0 and wrapped.
    rammer.x = static_cast<uint16_t>(5 + c.dx);
    rammer.y = static_cast<uint16_t>(5 + c.dy);
    EXPECT_EQ(check::FalseKill(g, p, 5, 5, rammer), c.gap > check::kTouchReach) << c.dx << ", " << c.dy;
  }
}

// A frame that cost two lives, seen from outside: two slots turned into the explosion where their
// flight took them within the ship's reach, one of them across a gap of 3; another, shot far off
// in the same frame, rammed nothing.
TEST_F(FairHits, TheRamsOfAFrameAreTheExplosionsWithinTheShipsReach) {
  g.shipX = g.shipY = 100;
  const int step = static_cast<int8_t>(g.types[1].dx[1]);
  ASSERT_EQ(static_cast<int8_t>(g.types[1].dy[1]), 0) << "type 1 flies across first";
  std::array<EnemySlot, 10> before{};
  for (EnemySlot& s : before) s.y = kParked;
  before[0] = Flying(200 - step, 50);  // shot, and looked at first
  before[1] = Flying(127 - step, 100);
  before[2] = Flying(100 - step, 100);
  for (EnemySlot& s : g.slots) s.y = kParked;
  for (std::size_t i = 1; i <= 3; ++i) {
    g.slots[i] = check::NextFrame(g, before[i - 1]);
    MakeExplosion(g, g.slots[i]);
  }
  const check::Rams r = check::RamsOfFrame(g, p, before, 2);
  EXPECT_EQ(r.rams, 2);
  EXPECT_EQ(r.falseKills, 1);
}

TEST_F(ContentFaults, MissingFilesAreReportedAsTheGameWouldStop) {
  sheet.clear();
  Run();
  std::filesystem::remove(dir.path() / "KALDREON.DAT");
  std::filesystem::remove(dir.path() / "KALDREON.LV8");
  EXPECT_EQ(Check(dir.path()),
            "KALDREON.DAT:0: the game cannot read this file (run-time error 2)\n"
            "KALDREON.LV8:0: the game cannot read this file (run-time error 2)\n"
            "kaldreon.spr:0: the game cannot read this file (run-time error 2)\n");
}

}  // namespace
}  // namespace kal
