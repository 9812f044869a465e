// The save of the table on a disk that fills at every byte of it (the machine's free space for
// the game directory, the way a full disk is had without root): the stop is error 101, and the
// old table stays on disk byte for byte until the new one is complete.
#include <gtest/gtest.h>

#include <string>

#include "content/high_scores.h"
#include "support/disk_game.h"

namespace kal {
namespace {

// A name as the name entry leaves it: the player's 30 characters, then the level column.
std::string Name(const std::string& player, unsigned level) {
  return player + std::string(30 - player.size(), ' ') + "     " + std::to_string(level);
}

std::string OldTable() {
  std::string t;
  for (unsigned k = 1; k <= 10; ++k)
    t += Name("OLD " + std::to_string(k), 1) + "\r\n" + std::to_string(110 - 10 * k) + "\r\n";
  return t;
}

void NewTable(Game& g) {
  for (std::size_t k = 1; k <= 10; ++k) {
    g.highScores[k].name = Name("NEW " + std::to_string(k), 2);
    g.highScores[k].score = static_cast<uint16_t>(500 - k);
  }
}

TEST(SaveFaults, ADiskThatFillsAnywhereInTheSaveKeepsTheOldTable) {
  std::size_t whole = 0;
  {
    test::DiskGame d;
    NewTable(d.g);
    SaveHighScores(d.g);
    whole = d.dir.Read("KALDREON.SCO").size();
  }
  ASSERT_GT(whole, 300u);
  for (std::size_t room = 0; room < whole; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    test::DiskGame d;
    d.dir.Write("KALDREON.SCO", OldTable());
    NewTable(d.g);
    d.m.SetDiskFree(room);
    EXPECT_EQ(d.Stop([&] { SaveHighScores(d.g); }), kErrWriteFailed);
    EXPECT_EQ(d.dir.Read("KALDREON.SCO"), OldTable());
    EXPECT_NE(d.err.str().find("Runtime error 101 at "), std::string::npos) << d.err.str();
  }
  test::DiskGame d;
  d.dir.Write("KALDREON.SCO", OldTable());
  NewTable(d.g);
  d.m.SetDiskFree(whole);
  EXPECT_EQ(d.Stop([&] { SaveHighScores(d.g); }), -1) << "exactly room enough";
  EXPECT_NE(d.dir.Read("KALDREON.SCO"), OldTable());
}

// A failed save takes its half-written scratch file away and names the table in the report.
TEST(SaveFaults, AFailedSaveRemovesItsScratchFileAndNamesTheTable) {
  for (std::size_t room : {std::size_t{0}, std::size_t{40}, std::size_t{300}}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    test::DiskGame d;
    d.dir.Write("KALDREON.SCO", OldTable());
    NewTable(d.g);
    d.m.SetDiskFree(room);
    EXPECT_EQ(d.Stop([&] { SaveHighScores(d.g); }), kErrWriteFailed);
    EXPECT_FALSE(test::HasScratch(d.dir.path()));
    EXPECT_NE(d.err.str().find(" KALDREON.SCO."), std::string::npos) << d.err.str();
  }
}

}  // namespace
}  // namespace kal
