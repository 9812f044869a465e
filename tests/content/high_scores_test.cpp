#include "content/high_scores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

// Pads the player to 30 columns and adds the level column; with a column of six characters the
// name is 36 long. The player must not exceed 30 characters, since the padding length is an
// unsigned subtraction.
std::string Name(const std::string& player, const std::string& levelColumn) {
  return player + std::string(30 - player.size(), ' ') + levelColumn;
}

class HighScoresTest : public ::testing::Test {
 protected:
  test::DiskGame d;
};

TEST_F(HighScoresTest, LoadsNamesAsTheyStandAndScoresByTheirLowSixteenBits) {
  // Scores keep their low 16 bits: 70000 - 65536 is 4464, 99999 - 65536 is 34463, and -1 becomes
  // 65535. A leading space is accepted and $ marks hexadecimal, but a trailing space or an empty
  // line gives 0.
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
  // Every entry starts with old values, so an empty one afterwards was cleared by the load and not
  // just left alone.
  for (HighScoreEntry& e : g.highScores) e = {"old", 5};
  // The second name is longer than a Text holds, and the file ends straight after the third name,
  // with no line end and no score.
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
    // The scores run from 64535 down to 56535, above the signed 16-bit range, and the last is 0,
    // which must still be written as a line of its own.
    const uint16_t score = k == 10 ? 0 : static_cast<uint16_t>(65535 - 1000 * k);
    const std::string level = k == 1 ? "   ALL" : "     " + std::to_string(k % 9);
    g.highScores[k] = {Text(Name("PLAYER " + std::to_string(k), level)), score};
    expected += std::string(g.highScores[k].name.view()) + "\r\n" + std::to_string(score) + "\r\n";
  }
  SaveHighScores(g);
  EXPECT_EQ(d.dir.Read("KALDREON.SCO"), expected);
  EXPECT_FALSE(test::HasScratch(d.dir.path())) << "the new table took the file's place";

  // A second Game on the same machine reads the same directory but starts with an empty table, so
  // what it holds afterwards came from the file.
  Game again(d.m);
  LoadHighScores(again);
  for (std::size_t k = 1; k <= 10; ++k) {
    EXPECT_EQ(again.highScores[k].name, g.highScores[k].name);
    EXPECT_EQ(again.highScores[k].name.size(), 36u);
    EXPECT_EQ(again.highScores[k].score, g.highScores[k].score);
  }
}

// A save that cannot be finished (the disk fills at any point of it, or the table is read-only)
// stops with its error naming the table, leaves the previous table byte for byte and no scratch
// file beside it.
TEST_F(HighScoresTest, AFailedSaveStopsNamingTheTableAndKeepsThePreviousOne) {
  const std::string previous = Name("KEPT", "     1") + "\r\n500\r\n";
  const struct {
    const char* what;
    // Bytes the disk still takes. An entry here needs 36 + 2 for its name line and 3 + 2 for its
    // score line, 43 in all and 430 for the table. So 100 ends inside the third entry, and 38 * 10
    // + 5 * 9 = 425 lacks just the last score line.
    std::optional<uint64_t> room;
    bool readOnly;
    int code;
    const char* report;
  } cases[] = {
      {"no room at all", 0, false, kErrWriteFailed, "Runtime error 101 at WriteLine KALDREON.SCO.\n"},
      {"room for two entries of the ten", 100, false, kErrWriteFailed,
       "Runtime error 101 at WriteLine KALDREON.SCO.\n"},
      {"room for all but the last line", 38 * 10 + 5 * 9, false, kErrWriteFailed,
       "Runtime error 101 at WriteLine KALDREON.SCO.\n"},
      {"a read-only table", std::nullopt, true, kErrAccessDenied,
       "Runtime error 005 at CreateText KALDREON.SCO.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game and directory for each case, so that neither the disk limit, the file mode nor
    // the error text carries over to the next.
    test::DiskGame g;
    g.dir.Write("KALDREON.SCO", previous);
    // The directory stays writable, and renaming a new file over a read-only one is allowed there,
    // so the refusal has to come from the table's own mode.
    if (c.readOnly) std::filesystem::permissions(g.dir.path() / "KALDREON.SCO", std::filesystem::perms(0444));
    for (HighScoreEntry& e : g.g.highScores) e = {Text(Name("NEW", "     2")), 600};
    g.m.SetDiskFree(c.room);
    EXPECT_EQ(g.Stop([&] { SaveHighScores(g.g); }), c.code);
    EXPECT_EQ(g.dir.Read("KALDREON.SCO"), previous);
    EXPECT_EQ(g.err.str(), c.report);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.dir.path()), {}), 1) << "no scratch file";
  }
}

// Fills all ten entries alike and returns the bytes a save of them should produce. Call it before
// the save.
std::string NewTable(Game& g) {
  std::string bytes;
  for (HighScoreEntry& e : g.highScores) {
    e = {Text(Name("NEW", "     2")), 600};
    bytes += std::string(e.name.view()) + "\r\n600\r\n";
  }
  return bytes;
}

// Counts the directory's own entries, a link included; 1 means that the table stands alone with no
// scratch file beside it.
std::size_t FileCount(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// A table that is a symbolic link has the file it names updated; the link stays.
TEST_F(HighScoresTest, ASaveThroughASymbolicLinkUpdatesTheTableItNames) {
  test::TempDir elsewhere;
  elsewhere.Write("real.sco", "old\r\n");
  std::filesystem::create_symlink(elsewhere.path() / "real.sco", d.dir.path() / "KALDREON.SCO");
  const std::string table = NewTable(d.g);
  SaveHighScores(d.g);
  // Renaming a new file onto the link's path would have replaced the link itself with an ordinary
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(d.dir.path() / "KALDREON.SCO"));
  EXPECT_EQ(elsewhere.Read("real.sco"), table);
  EXPECT_EQ(FileCount(d.dir.path()), 1u);
  EXPECT_EQ(FileCount(elsewhere.path()), 1u);
}

// The saved table has the owner and the mode the old one had, whoever runs the game.
TEST_F(HighScoresTest, ASavedTableKeepsItsModeAndOwner) {
  d.dir.Write("KALDREON.SCO", "old\r\n");
  const auto path = d.dir.path() / "KALDREON.SCO";
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  const bool root = geteuid() == 0;
  // Giving a file to another user takes root, so otherwise the owner stays the user running the
  // test.
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  NewTable(d.g);
  SaveHighScores(d.g);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, root ? 65534u : geteuid());
}

// A game directory that takes no new file (its write bit off) with a table in it that may be
// written: the table is written where it stands rather than the entry lost. Root ignores the
// directory's mode, so as root the save runs as nobody, in a child process.
TEST_F(HighScoresTest, ADirectoryThatTakesNoNewFileHasTheTableWrittenInPlace) {
  d.dir.Write("KALDREON.SCO", "old\r\n");
  const bool root = geteuid() == 0;
  if (root) {
    // The child below runs as this user, who must own the directory and the table for the owner's
    // mode bits to apply.
    ASSERT_EQ(chown(d.dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((d.dir.path() / "KALDREON.SCO").c_str(), 65534, 65534), 0);
  }
  // Closed only now, since the table itself had to be created in the directory first.
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms(0555));
  // Filled before the fork, so the child has the entries in its copy of memory and the parent
  // knows the bytes to expect.
  const std::string table = NewTable(d.g);
  int code = -1;
  if (!root) {
    code = d.Stop([&] { SaveHighScores(d.g); });
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user is no longer root, the process may not change its
      // group.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      // _exit skips the exit handlers and destructors that belong to the parent. A status has 8
      // bits, so -1, no stop, travels as 255 and is turned back below.
      _exit(d.Stop([&] { SaveHighScores(d.g); }) & 0xFF);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    code = WEXITSTATUS(status) == 0xFF ? -1 : WEXITSTATUS(status);
  }
  // Write permission returns before the skip and the checks, so that the directory can be emptied
  // however the test ends from here.
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms(0755));
  if (code == 99) GTEST_SKIP() << "running as root and cannot run the save as nobody";
  EXPECT_EQ(code, -1) << "the save stopped with this code";
  EXPECT_EQ(d.dir.Read("KALDREON.SCO"), table);
  EXPECT_EQ(FileCount(d.dir.path()), 1u);
}

// Two games on one table that no lock keeps apart: each read it at its start, each saves its
// own entry; the later save reads the table again and keeps the earlier one's entry too, and
// the earlier game's next save keeps the later one's. An entry both games made alike (same
// name, level and score) is kept twice.
TEST_F(HighScoresTest, TwoGamesSavingOneTableKeepEveryEntry) {
  std::string start;
  for (int k = 1; k <= 10; ++k)
    start +=
        Name(std::string(1, char('A' + k - 1)), "     1") + "\r\n" + std::to_string(110 - 10 * k) + "\r\n";
  d.dir.Write("KALDREON.SCO", start);
  HeadlessMachine other(d.Options(false));
  Game a{d.m}, b{other};
  LoadHighScores(a);
  LoadHighScores(b);
  const auto enter = [](Game& g, const char* name, uint16_t score) {
    InsertHighScore(g.highScores, {Text(Name(name, "     3")), score});
    SaveHighScores(g);
  };
  const auto names = [&] {
    std::string table;
    Game read{d.m};
    LoadHighScores(read);
    for (const HighScoreEntry& e : read.highScores)
      table += std::string(e.name.view().substr(0, e.name.view().find(' '))) + std::to_string(e.score) + " ";
    return table;
  };
  enter(a, "ALICE", 95);
  enter(b, "BOB", 55);
  EXPECT_EQ(names(), "A100 ALICE95 B90 C80 D70 E60 BOB55 F50 G40 H30 ");
  EXPECT_EQ(b.highScores[2].name, Name("ALICE", "     3")) << "the game shows the table as saved";
  enter(a, "CAROL", 85);
  EXPECT_EQ(names(), "A100 ALICE95 B90 CAROL85 C80 D70 E60 BOB55 F50 G40 ");
  enter(a, "SAM", 75);
  enter(b, "SAM", 75);
  EXPECT_EQ(names(), "A100 ALICE95 B90 CAROL85 C80 SAM75 SAM75 D70 E60 BOB55 ");
  // A table gone since the start is made again from this game's own.
  std::filesystem::remove(d.dir.path() / "KALDREON.SCO");
  enter(b, "DAN", 65);
  EXPECT_EQ(names(), "A100 ALICE95 B90 CAROL85 C80 SAM75 SAM75 D70 DAN65 E60 ");
}

// A shared sticky directory (mode 1777) lets no player rename over a table another player owns,
// even one the table's mode lets everybody write: the save writes it in place instead of losing
// the entry. Run as nobody on root's table; without root there is no other user to be.
TEST_F(HighScoresTest, ASharedStickyDirectoryHasAnotherPlayersTableWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to save as another user than the table's owner";
  const auto path = d.dir.path() / "KALDREON.SCO";
  d.dir.Write("KALDREON.SCO", "old\r\n");
  std::filesystem::permissions(path, std::filesystem::perms(0666));
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms(01777));
  const std::string table = NewTable(d.g);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(d.Stop([&] { SaveHighScores(d.g); }) & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot run the save as nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0xFF) << "the save stopped with this code";
  EXPECT_EQ(d.dir.Read("KALDREON.SCO"), table);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "still root's";
  EXPECT_EQ(FileCount(d.dir.path()), 1u) << "no scratch file left";
}

TEST_F(HighScoresTest, AMissingFileStopsTheProgram) {
  EXPECT_EQ(d.Stop([&] { LoadHighScores(d.g); }), kErrFileNotFound);
}

}  // namespace
}  // namespace kal
