/*
 * Writes small KALDREON.DAT files into a scratch game directory, runs LoadEnemyData on them and
 * checks the animation and enemy type tables it fills. The cases go from a well-formed file,
 * through odd counts and numbers too wide for their fields, to a file larger than the tables, and
 * end with no file at all. Entries count from 1, and the helpers copy just the used part of an
 * entry into a vector, so one comparison checks both its length and its values.
 */
#include "content/enemy_data.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::vector<uint8_t> Sprites(const Animation& a) {
  std::vector<uint8_t> out;
  for (unsigned f = 1; f <= a.frameCount; ++f) out.push_back(a.sprites[f]);
  return out;
}

// One move gathered from the four parallel tables of an EnemyType. The defaulted == is what lets
// whole vectors of moves be compared.
struct Move {
  uint8_t frames;
  int8_t dx, dy;
  uint8_t animation;
  friend bool operator==(const Move&, const Move&) = default;
};
// Stops at moveCount, so whatever stands in the table past the last move takes no part in a
// comparison.
std::vector<Move> Moves(const EnemyType& t) {
  std::vector<Move> out;
  for (unsigned j = 1; j <= t.moveCount; ++j) out.push_back({t.frames[j], t.dx[j], t.dy[j], t.animation[j]});
  return out;
}

class EnemyDataTest : public ::testing::Test {
 protected:
  // The file has to be in place before the load, which reads it from the game's directory.
  void Load(const std::string& file) {
    d.dir.Write("KALDREON.DAT", file);
    LoadEnemyData(d.g);
  }
  test::DiskGame d;
};

TEST_F(EnemyDataTest, ReadsTheAnimationsAndTypesOfAnExampleFile) {
  // An animation line is the frame count, the sprites, then the points: 4,1,2,3,2,5 is four frames
  // worth 5. A type line is the move count, the start x and y, then frames, dx, dy and animation
  // for each move: 2,100,0,60,0,2,1,0,3,2,1 starts at (100, 0) with the moves 60,0,2,1 and
  // 0,3,2,1.
  Load(Lines({"enemy data", "2", "4,1,2,3,2,5", "4,10,11,12,14,0", "types", "5", "2,100,0,60,0,2,1,0,3,2,1",
              "1,20,0,0,0,1,1", "1,200,0,0,-1,1,1", "1,340,0,0,-2,2,1", "2,0,0,4,0,0,2,0,0,127,2"}));
  const Game& g = d.g;
  EXPECT_EQ(g.animationCount, 2);
  EXPECT_EQ(Sprites(g.animations[1]), (std::vector<uint8_t>{1, 2, 3, 2}));
  EXPECT_EQ(g.animations[1].points, 5);
  EXPECT_EQ(Sprites(g.animations[2]), (std::vector<uint8_t>{10, 11, 12, 14}));
  EXPECT_EQ(g.animations[2].points, 0);

  EXPECT_EQ(g.typeCount, 5);
  EXPECT_EQ(g.types[1].startX, 100);
  EXPECT_EQ(g.types[1].startY, 0);
  EXPECT_EQ(Moves(g.types[1]), (std::vector<Move>{{60, 0, 2, 1}, {0, 3, 2, 1}}));
  EXPECT_EQ(g.types[2].startX, 20);
  EXPECT_EQ(Moves(g.types[2]), (std::vector<Move>{{0, 0, 1, 1}}));
  EXPECT_EQ(Moves(g.types[3]), (std::vector<Move>{{0, -1, 1, 1}}));
  EXPECT_EQ(g.types[4].startX, 340);
  EXPECT_EQ(Moves(g.types[4]), (std::vector<Move>{{0, -2, 2, 1}}));
  EXPECT_EQ(Moves(g.types[5]), (std::vector<Move>{{4, 0, 0, 2}, {0, 0, 127, 2}}));
}

TEST_F(EnemyDataTest, HeaderSeparatorAndCountsFollowTheLineRules) {
  // The header holds numbers and is still skipped; no animations, but the separator line is still
  // skipped; move counts of 0 and -1 read no moves; values wrap to their fields.
  Load(Lines({"7,7,7", "0", "9,9,9", "4", "0,5,6", "-1,-10,-20", "1,1,2,300,-3,128,258", "1,3,4,0,0,0,0"}));
  const Game& g = d.g;
  EXPECT_EQ(g.animationCount, 0);
  EXPECT_EQ(g.animations[1].frameCount, 0) << "left unfilled";
  EXPECT_EQ(g.typeCount, 4);
  EXPECT_EQ(g.types[1].startX, 5);
  EXPECT_EQ(g.types[1].startY, 6);
  EXPECT_TRUE(Moves(g.types[1]).empty());
  EXPECT_EQ(g.types[2].startX, 65526) << "-10 as unsigned 16-bit";
  EXPECT_EQ(g.types[2].startY, 65516);
  EXPECT_TRUE(Moves(g.types[2]).empty());
  // The file gave 300,-3,128,258: 300 - 256 leaves 44, 128 reads as -128 in a signed byte, and 258
  // - 256 leaves 2.
  EXPECT_EQ(Moves(g.types[3]), (std::vector<Move>{{44, -3, -128, 2}}));
  EXPECT_EQ(static_cast<uint8_t>(g.types[3].dx[1]), 253);
  EXPECT_EQ(g.types[4].startX, 3) << "still in step after the wrapped values";
}

TEST_F(EnemyDataTest, AFileBeyondTheTablesIsReadInStepAndWritesNothingOutside) {
  // 21 animations, the first with 22 frames; 51 types, the first with 7 moves. A write past a
  // table would stop the run here, since the tables check their numbers.
  std::string file = Lines({"header", "21"});
  std::string frames22 = "22";
  for (int f = 1; f <= 22; ++f) frames22.append(",").append(std::to_string(f));
  file += Lines({frames22 + ",9"});
  // Sprite and points both follow from the number: entry 20 must hold 20 and 120, and would show
  // 21 and 121 if the last animation had overwritten it.
  for (int a = 2; a <= 21; ++a) file += Lines({"1," + std::to_string(a) + "," + std::to_string(a + 100)});
  file += Lines({"types", "51"});
  std::string moves7 = "7,11,12";
  // Move j lasts j frames, so a 6 in the sixth place shows that the seventh move was dropped and
  // not stored over it.
  for (int j = 1; j <= 7; ++j) moves7.append(",").append(std::to_string(j)).append(",1,2,3");
  file += Lines({moves7});
  // Each of these types starts at an x equal to its own number, which tells from which line an
  // entry was filled.
  for (int t = 2; t <= 51; ++t) file += Lines({"1," + std::to_string(t) + ",0,5,0,1,1"});
  Load(file);

  const Game& g = d.g;
  EXPECT_EQ(g.animationCount, 20);
  EXPECT_EQ(g.animations[1].frameCount, 20) << "only the frames that fit take part";
  EXPECT_EQ(g.animations[1].sprites[20], 20);
  EXPECT_EQ(g.animations[1].points, 9) << "the points after the dropped frames";
  EXPECT_EQ(Sprites(g.animations[20]), std::vector<uint8_t>{20});
  EXPECT_EQ(g.animations[20].points, 120);

  EXPECT_EQ(g.typeCount, 50);
  EXPECT_EQ(g.types[1].startX, 11);
  EXPECT_EQ(g.types[1].moveCount, 6);
  EXPECT_EQ(g.types[1].frames[6], 6);
  EXPECT_EQ(g.types[2].startX, 2) << "the numbers after the seventh move stay in step";
  EXPECT_EQ(Moves(g.types[2]), (std::vector<Move>{{5, 0, 1, 1}}));
  EXPECT_EQ(g.types[50].startX, 50);
}

TEST_F(EnemyDataTest, AMissingFileStopsTheProgram) {
  EXPECT_EQ(d.Stop([&] { LoadEnemyData(d.g); }), kErrFileNotFound);
}

}  // namespace
}  // namespace kal
