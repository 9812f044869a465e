/*
 * Writes small level files into a test game's directory, loads them through LoadLevel and compares
 * the text pages, the schedule and the starting field with literal expectations. The fixture's
 * Load sets the level number, writes the file which that number names, then loads it. Page and
 * Schedule copy the game's tables into vectors, so that a whole range compares at once. One game
 * serves all loads within a test, so a later load also shows whether anything of an earlier level
 * remains.
 */
#include "content/level_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/level_start.h"
#include "platform/mouse.h"
#include "support/disk_game.h"

namespace kal {
namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Trailing empty lines are dropped because the table has 20 places whatever the file holds: an
// empty line, "x" and 18 unused places give {"", "x"}. An empty text at the end of a page
// therefore looks the same as an unused place.
std::vector<std::string> Page(const Table1<Text, 20>& lines) {
  std::vector<std::string> out;
  for (const Text& t : lines) out.emplace_back(t.view());
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::vector<uint8_t> Schedule(const Game& g, uint16_t first, uint16_t last) {
  std::vector<uint8_t> out;
  // The counter is wider than 16 bits, so a last of 65535 would still end the loop. A last below
  // first, as in 1 to 0, gives an empty vector.
  for (unsigned p = first; p <= last; ++p) out.push_back(ScheduleEntry(g, static_cast<uint16_t>(p)));
  return out;
}

class LevelFileTest : public ::testing::Test {
 protected:
  void Load(const std::string& file, uint8_t level = 1) {
    d.g.state.level = level;
    d.dir.Write("KALDREON.LV" + std::to_string(level), file);
    LoadLevel(d.g);
  }
  test::DiskGame d;
};

const std::string kExample =
    Lines({"3", "LEVEL ONE", "", "The first wave is coming.", "2", "Well fought.", "Now for the second wave.",
           "30", "1,0,0,2,0,0,3,0,0,4", "1,1,0,2,2,0,3,3,0,0", "0,0,0,0,0,0,0,0,0,0"});

TEST_F(LevelFileTest, ReadsThePagesAndScheduleOfAnExampleFile) {
  Load(kExample);
  const Game& g = d.g;
  EXPECT_EQ(Page(g.introLines), (std::vector<std::string>{"LEVEL ONE", "", "The first wave is coming."}));
  EXPECT_EQ(Page(g.outroLines), (std::vector<std::string>{"Well fought.", "Now for the second wave."}));
  EXPECT_EQ(g.schedule.length, 30);
  EXPECT_EQ(Schedule(g, 1, 20),
            (std::vector<uint8_t>{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 1, 1, 0, 2, 2, 0, 3, 3, 0, 0}));
  EXPECT_EQ(Schedule(g, 21, 30), std::vector<uint8_t>(10, 0));
}

TEST_F(LevelFileTest, TheLevelNumberNamesTheFile) {
  Load(Lines({"1", "SEVEN", "0", "1", "4"}), 7);
  EXPECT_EQ(d.g.introLines[1].view(), "SEVEN");
  EXPECT_EQ(d.g.schedule.entries[1], 4);
  // Level 8 has no file, so the load must stop instead of going on with level 7.
  d.g.state.level = 8;
  EXPECT_EQ(d.Stop([&] { LoadLevel(d.g); }), kErrFileNotFound);
}

struct LayoutCase {
  const char* what;
  std::string file;
  std::vector<std::string> intro, outro;
  uint16_t length;
  std::vector<uint8_t> entries;
};

TEST_F(LevelFileTest, CountsAndLinesFollowTheReaderPosition) {
  std::initializer_list<std::string> twentyOne = {
      "21",  "i1",  "i2",  "i3",  "i4",  "i5",  "i6",  "i7",  "i8", "i9", "i10", "i11", "i12",  "i13",
      "i14", "i15", "i16", "i17", "i18", "i19", "i20", "i21", "2",  "o1", "o2",  "3",   "1,2,3"};
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(std::string("i").append(std::to_string(i)));
  // In the case of 21 intro lines, i21 is no number and gives an outro count of 0; the 2 after it
  // becomes the schedule length, and o1 and o2 become two entries of 0. In the "1,1" case the
  // second number waits while the intro text is read, then serves as the outro count.
  const LayoutCase cases[] = {
      {"no intro lines: the outro count is on the next line",
       Lines({"0", "1", "bye", "2", "5,6"}),
       {},
       {"bye"},
       2,
       {5, 6}},
      {"more than 20 intro lines: the 21st is read as the outro count",
       Lines(twentyOne),
       twenty,
       {},
       2,
       {0, 0}},
      {"a second number on the intro-count line is the outro count",
       Lines({"1,1", "in", "out", "1", "9"}),
       {"in"},
       {"out"},
       1,
       {9}},
      {"a second number on the outro-count line is dropped",
       Lines({"0", "0,7", "2", "1,2"}),
       {},
       {},
       2,
       {1, 2}},
      {"an empty line among the texts is an empty text",
       Lines({"2", "", "x", "0", "1", "3"}),
       {"", "x"},
       {},
       1,
       {3}},
      {"entries spread over lines", Lines({"0", "0", "4", "1", "2,3", "4"}), {}, {}, 4, {1, 2, 3, 4}},
      {"a schedule length of 0", Lines({"0", "0", "0", "1,2,3"}), {}, {}, 0, {}},
      {"a file that ends early", Lines({"1", "only"}), {"only"}, {}, 0, {}},
  };
  for (const LayoutCase& c : cases) {
    // The twenty intro lines of the second case must be gone when the third expects one.
    Load(c.file);
    const Game& g = d.g;
    EXPECT_EQ(Page(g.introLines), c.intro) << c.what;
    EXPECT_EQ(Page(g.outroLines), c.outro) << c.what;
    EXPECT_EQ(g.schedule.length, c.length) << c.what;
    EXPECT_EQ(Schedule(g, 1, c.length), c.entries) << c.what;
  }
}

TEST_F(LevelFileTest, StartsTheLevelWithAnEmptyFieldAndTheShipAtItsPlace) {
  Game& g = d.g;
  g.gfx.PlotPixel(5, 5, 1);
  g.shipX = 3;
  g.shipY = 4;
  for (Shot& s : g.shots) s = {7, 50};
  uint8_t n = 0;
  // Each slot gets its own x and type, so the checks after the load can tell a slot left alone
  // from one that was reset or swapped.
  for (EnemySlot& s : g.slots) {
    ++n;
    s = {uint16_t(10u * n), 20, n, 2, 3, 4};
  }
  g.spawnClock = 11;
  g.schedulePosition = 12;
  Load(kExample);

  EXPECT_EQ(d.FieldPixel(5, 5), 0);
  EXPECT_EQ(g.shipX, kShipStartX);
  EXPECT_EQ(g.shipY, kShipStartY);
  uint16_t mx = 0, my = 0;
  ReadMousePosition(g, mx, my);
  EXPECT_EQ(mx, kShipStartX);
  EXPECT_EQ(my, kShipStartY);
  for (const Shot& s : g.shots) EXPECT_EQ(s.y, -1);
  n = 0;
  for (const EnemySlot& s : g.slots) {
    ++n;
    EXPECT_EQ(s.y, kParked);
    EXPECT_EQ(s.x, 10u * n) << "only y changes";
    EXPECT_EQ(s.type, n);
    EXPECT_EQ(s.moveIndex, 2);
    EXPECT_EQ(s.moveTimer, 3);
    EXPECT_EQ(s.frameIndex, 4);
  }
  EXPECT_EQ(g.spawnClock, 0);
  EXPECT_EQ(g.schedulePosition, 0);
  // One lit pixel in this box is enough; the digit's shape and exact place are left open.
  int levelPixels = 0;
  for (int y = 90; y <= 100; ++y)
    for (int x = 410; x <= 440; ++x) levelPixels += d.FieldPixel(x, y);
  EXPECT_GT(levelPixels, 0) << "the level number is drawn in the status column";
}

// Ten entries a line, the last one 99.
std::string Entries(int count, int value) {
  std::string out;
  for (int i = 1; i <= count; ++i)
    out += std::to_string(i == count ? 99 : value) + (i == count || i % 10 == 0 ? "\r\n" : ",");
  return out;
}

TEST_F(LevelFileTest, ASchedulePastTheTableLastsItsLengthWithNothingPlaced) {
  // 250 entries: all read, 200 kept, the rest place nothing.
  Load(Lines({"0", "0", "250"}) + Entries(250, 3));
  const Game& g = d.g;
  EXPECT_EQ(g.schedule.length, 250);
  EXPECT_EQ(Schedule(g, 199, 200), (std::vector<uint8_t>{3, 3}));
  EXPECT_EQ(Schedule(g, 201, 250), std::vector<uint8_t>(50, 0));
  EXPECT_EQ(ScheduleEntry(g, 0), 0);

  // 300 is read as 44 entries; the table's later entries are not the previous level's.
  Load(Lines({"0", "0", "300"}) + Entries(44, 2));
  // Eight bits cannot hold 300, so 300 - 256 = 44 entries are read while the length stays 300.
  // Places 45 to 200 held 3 after the first load, so their zeros show that the table was cleared.
  EXPECT_EQ(g.schedule.length, 300);
  EXPECT_EQ(Schedule(g, 43, 44), (std::vector<uint8_t>{2, 99}));
  EXPECT_EQ(Schedule(g, 45, 300), std::vector<uint8_t>(256, 0));
}

}  // namespace
}  // namespace kal
