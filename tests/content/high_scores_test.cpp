#include "content/high_scores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

std::string Name(const std::string& player, const std::string& levelColumn) {
  return player + std::string(30 - player.size(), ' ') + levelColumn;
}

class HighScoresTest : public ::testing::Test {
 protected:
  test::DiskGame d;
};

TEST_F(HighScoresTest, LoadsNamesAsTheyStandAndScoresByTheirLowSixteenBits) {
  const std::vector<std::pair<std::string, uint16_t>> lines = {
      {"0100", 100},   {" 42", 42},   {"42 ", 0},  {"", 0},  {"65536", 0},
      {"70000", 4464}, {"-1", 65535}, {"$10", 16}, {"7", 7}, {"99999", 34463},
  };
  std::string file;
  for (std::size_t k = 0; k < lines.size(); ++k)
    file += "name " + std::to_string(k + 1) + "  \r\n" + lines[k].first + "\r\n";
  d.dir.Write("KALDREON.SCO", file + "never read\r\n12\r\n");
  LoadHighScores(d.g);
  for (std::size_t k = 1; k <= 10; ++k) {
    EXPECT_EQ(d.g.highScores[k].name.view(), "name " + std::to_string(k) + "  ") << "entry " << k;
    EXPECT_EQ(d.g.highScores[k].score, lines[k - 1].second) << "score line '" << lines[k - 1].first << "'";
  }
}

TEST_F(HighScoresTest, AShortFileLeavesTheLaterEntriesEmpty) {
  Game& g = d.g;
  for (HighScoreEntry& e : g.highScores) e = {"old", 5};
  d.dir.Write("KALDREON.SCO", "FIRST\r\n300\r\n" + std::string(300, 'L') + "\r\n20\r\nTHIRD");
  LoadHighScores(g);
  EXPECT_EQ(g.highScores[1].name.view(), "FIRST");
  EXPECT_EQ(g.highScores[1].score, 300);
  EXPECT_EQ(g.highScores[2].name.view(), std::string(255, 'L')) << "the rest of the long line is skipped";
  EXPECT_EQ(g.highScores[2].score, 20);
  EXPECT_EQ(g.highScores[3].name.view(), "THIRD");
  EXPECT_EQ(g.highScores[3].score, 0);
  for (std::size_t k = 4; k <= 10; ++k) {
    EXPECT_EQ(g.highScores[k].name.view(), "");
    EXPECT_EQ(g.highScores[k].score, 0);
  }
}

TEST_F(HighScoresTest, SavesTwentyLinesAndLoadsThemBackTrailingSpacesIncluded) {
  Game& g = d.g;
  d.dir.Write("KALDREON.SCO", "stale content that is longer than anything\r\n");
  std::string expected;
  for (std::size_t k = 1; k <= 10; ++k) {
    const uint16_t score = k == 10 ? 0 : static_cast<uint16_t>(65535 - 1000 * k);
    const std::string level = k == 1 ? "   ALL" : "     " + std::to_string(k % 9);
    g.highScores[k] = {Text(Name("PLAYER " + std::to_string(k), level)), score};
    expected += std::string(g.highScores[k].name.view()) + "\r\n" + std::to_string(score) + "\r\n";
  }
  SaveHighScores(g);
  EXPECT_EQ(d.dir.Read("KALDREON.SCO"), expected);
  EXPECT_FALSE(d.dir.Exists("KALDREON.$$$")) << "the new table took the file's place";

  Game again(d.m);
  LoadHighScores(again);
  for (std::size_t k = 1; k <= 10; ++k) {
    EXPECT_EQ(again.highScores[k].name, g.highScores[k].name);
    EXPECT_EQ(again.highScores[k].name.size(), 36u);
    EXPECT_EQ(again.highScores[k].score, g.highScores[k].score);
  }
}

TEST_F(HighScoresTest, AFailedSaveStopsWithError101AndKeepsThePreviousTable) {
  const std::string previous = Name("KEPT", "     1") + "\r\n500\r\n";
  d.dir.Write("KALDREON.SCO", previous);
  for (HighScoreEntry& e : d.g.highScores) e = {Text(Name("NEW", "     2")), 600};
  d.m.SetDiskFree(100);  // room for two entries of the ten
  EXPECT_EQ(d.Stop([&] { SaveHighScores(d.g); }), kErrWriteFailed);
  EXPECT_EQ(d.dir.Read("KALDREON.SCO"), previous);
  EXPECT_NE(d.err.str().find("Runtime error 101"), std::string::npos) << d.err.str();
}

TEST_F(HighScoresTest, AMissingFileStopsTheProgram) {
  EXPECT_EQ(d.Stop([&] { LoadHighScores(d.g); }), kErrFileNotFound);
}

}  // namespace
}  // namespace kal
