// The player's own directory behind the one game directory: the user file read from there (copied
// from the game directory the first time), what the game writes and renames kept there, the rest
// read from the game directory, which may be read-only. And where those directories are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/user_dirs.h"
#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "game");
    dir.Write("game/KALDREON.SCO", "shipped\r\n");
    dir.Write("game/KALDREON.DAT", "content\r\n");
  }
  MachineOptions Options() {
    MachineOptions o{.dataDir = dir.path() / "game",
                     .userDir = dir.path() / "home" / "kaldreon",
                     .userFile = "KALDREON.SCO"};
    o.err = &err;
    return o;
  }
  std::string FirstLine(HeadlessMachine& m, std::string_view name) {
    TextFile f;
    Text line;
    m.OpenText(f, name);
    m.ReadLine(f, line);
    m.CloseText(f);
    return std::string(line.view());
  }
  // The game's save: the table written anew (the machine puts it in place whole at the close).
  void Save(HeadlessMachine& m, std::string_view text) {
    TextFile f;
    m.CreateText(f, "kaldreon.sco");
    m.WriteLine(f, text);
    m.CloseText(f);
  }
  test::TempDir dir;
  std::ostringstream err;
};

TEST_F(UserFiles, TheTableIsSeededOnFirstUseAndSavedInThePlayersDirectory) {
  {
    HeadlessMachine m(Options());
    EXPECT_EQ(FirstLine(m, "kaldreon.sco"), "shipped") << "any case finds it";
    EXPECT_EQ(dir.Read("home/kaldreon/KALDREON.SCO"), "shipped\r\n") << "copied under the game's name";
    EXPECT_EQ(FirstLine(m, "KALDREON.DAT"), "content") << "the content comes from the game directory";
    Save(m, "mine");
  }
  EXPECT_EQ(dir.Read("home/kaldreon/KALDREON.SCO"), "mine\r\n");
  EXPECT_EQ(dir.Read("game/KALDREON.SCO"), "shipped\r\n");
  EXPECT_FALSE(test::HasScratch(dir.path() / "home/kaldreon"));
  EXPECT_FALSE(test::HasScratch(dir.path() / "game"));
  HeadlessMachine again(Options());
  EXPECT_EQ(FirstLine(again, "KALDREON.SCO"), "mine") << "the player's table from then on";
}

// (Root may write into a read-only directory; then the listing still shows nothing was.)
TEST_F(UserFiles, AReadOnlyGameDirectoryStillTakesTheScore) {
  std::filesystem::permissions(dir.path() / "game", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  {
    HeadlessMachine m(Options());
    EXPECT_EQ(FirstLine(m, "KALDREON.SCO"), "shipped");
    Save(m, "mine");
  }
  std::filesystem::permissions(dir.path() / "game", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(dir.Read("home/kaldreon/KALDREON.SCO"), "mine\r\n");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "game")) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
  EXPECT_EQ(dir.Read("game/KALDREON.SCO"), "shipped\r\n");
}

TEST_F(UserFiles, WithoutAPlayersDirectoryTheGameDirectoryHoldsEverything) {
  MachineOptions o = Options();
  o.userDir.clear();
  {
    HeadlessMachine m(o);
    EXPECT_EQ(FirstLine(m, "KALDREON.SCO"), "shipped");
    Save(m, "mine");
  }
  EXPECT_EQ(dir.Read("game/KALDREON.SCO"), "mine\r\n");
  EXPECT_FALSE(dir.Exists("home"));
}

TEST_F(UserFiles, AMissingTableIsStillTheGamesOwnError) {
  std::filesystem::remove(dir.path() / "game" / "KALDREON.SCO");
  HeadlessMachine m(Options());
  TextFile f;
  try {
    m.OpenText(f, "KALDREON.SCO");
    FAIL();
  } catch (const ProgramStop& s) {
    EXPECT_EQ(s.code, 2);
  }
  EXPECT_EQ(err.str(), "Runtime error 002 at OpenText KALDREON.SCO.\n");
}

using Env = std::map<std::string, std::string>;
EnvLookup From(const Env& env) {
  return [env](const char* name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
}

// Another run's scratch file, or a stale one nobody may remove (here a directory under the name,
// which no unlink removes), is never in a save's way, and never removed by it.
TEST_F(UserFiles, ASaveNeverMeetsAnotherRunsScratchFile) {
  std::filesystem::create_directories(dir.path() / "home" / "kaldreon" / "KALDREON.$$$");
  dir.Write("home/kaldreon/KALDREON.$$$.Ab12Cd", "another run's save, half-way");
  for (const char* text : {"first", "second"}) {
    HeadlessMachine m(Options());
    EXPECT_EQ(FirstLine(m, "KALDREON.SCO"), text == std::string("first") ? "shipped" : "first");
    Save(m, text);
  }
  EXPECT_EQ(dir.Read("home/kaldreon/KALDREON.SCO"), "second\r\n");
  EXPECT_EQ(dir.Read("home/kaldreon/KALDREON.$$$.Ab12Cd"), "another run's save, half-way");
  EXPECT_EQ(test::Names(dir.path() / "home" / "kaldreon"),
            (std::vector<std::string>{"KALDREON.$$$", "KALDREON.$$$.Ab12Cd", "KALDREON.SCO"}));
}

// One game at a time on a table: the second is told, until the first has gone.
TEST_F(UserFiles, TheTableIsOneRunsAtATime) {
  auto first = std::make_unique<HeadlessMachine>(Options());
  EXPECT_EQ(first->LockPlayersTable(0), TableLock::Held);
  {
    HeadlessMachine second(Options());
    EXPECT_EQ(second.LockPlayersTable(0), TableLock::Busy);
    MachineOptions elsewhere = Options();
    elsewhere.userDir = dir.path() / "other";
    HeadlessMachine third(elsewhere);
    EXPECT_EQ(third.LockPlayersTable(0), TableLock::Held) << "another table is another lock";
  }
  first.reset();
  HeadlessMachine later(Options());
  EXPECT_EQ(later.LockPlayersTable(0), TableLock::Held);
  MachineOptions nowhere = Options();
  nowhere.keepNothing = true;
  HeadlessMachine kept(nowhere);
  EXPECT_EQ(kept.LockPlayersTable(0), TableLock::None) << "a table kept nowhere needs no lock";
}

// Two players whose tables link one file meet one lock, where the file really is; a lock that
// stays busy is waited on only as long as asked.
TEST_F(UserFiles, TablesLinkedToOneFileShareItsLock) {
  std::filesystem::create_directories(dir.path() / "shared");
  dir.Write("shared/scores", "shipped\r\n");
  MachineOptions mine = Options(), theirs = Options();
  theirs.userDir = dir.path() / "theirs" / "kaldreon";
  for (const auto& d : {mine.userDir, theirs.userDir}) {
    std::filesystem::create_directories(d);
    std::filesystem::create_symlink(dir.path() / "shared" / "scores", d / "kaldreon.sco");
  }
  HeadlessMachine first(mine);
  ASSERT_EQ(first.LockPlayersTable(0), TableLock::Held);
  HeadlessMachine second(theirs);
  EXPECT_EQ(second.LockPlayersTable(0), TableLock::Busy);
  EXPECT_EQ(second.LockPlayersTable(50), TableLock::Busy) << "a bounded wait";
}

// The lock holder removes the scratch files of saves killed before it took the lock, beside the
// table where it really is, and nothing else: not a player's file named like one.
TEST_F(UserFiles, TheLockHolderRemovesOnlyDeadScratchFiles) {
  std::filesystem::create_directories(dir.path() / "shared");
  dir.Write("shared/KALDREON.SCO", "shipped\r\n");
  std::filesystem::create_directories(dir.path() / "home" / "kaldreon");
  std::filesystem::create_symlink(dir.path() / "shared" / "KALDREON.SCO",
                                  dir.path() / "home/kaldreon/KALDREON.SCO");
  const std::vector<std::string> kept = {"KALDREON.$$$",
                                         "KALDREON.$$$.backup",
                                         "KALDREON.$$$.Ab12Cd",
                                         "KALDREON.SCO.kaldreon-save-Ab12Cd",
                                         "KALDREON.$$$.kaldreon-save-Ab12",
                                         "KALDREON.SCO"};
  for (const std::string& name : kept)
    if (name != "KALDREON.SCO") dir.Write("shared/" + name, "a player's own");
  dir.Write("shared/KALDREON.$$$.kaldreon-save-Xy34Zw", "killed half-way");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "shared"))
    std::filesystem::last_write_time(e.path(), old);
  HeadlessMachine m(Options());
  ASSERT_EQ(m.LockPlayersTable(0), TableLock::Held);
  std::vector<std::string> left = kept;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(test::Names(dir.path() / "shared"), left);
}

// Nowhere to keep the player's table: it is read from the game directory, and what the game
// writes stays in memory for the run, read back from there; the disk is left as it was.
TEST_F(UserFiles, ATableKeptNowhereLivesInMemory) {
  MachineOptions o = Options();
  o.userDir.clear();
  o.keepNothing = true;
  {
    HeadlessMachine m(o);
    EXPECT_EQ(FirstLine(m, "KALDREON.SCO"), "shipped");
    Save(m, "this run's");
    EXPECT_EQ(FirstLine(m, "kaldreon.sco"), "this run's") << "case-blind, as any name of the game's";
    TextFile f;
    m.CreateText(f, "NEW.TXT");
    m.WriteLine(f, "x");
    m.CloseText(f);
    EXPECT_EQ(FirstLine(m, "NEW.TXT"), "x");
    EXPECT_EQ(FirstLine(m, "KALDREON.DAT"), "content") << "the content still comes from the disk";
  }
  EXPECT_EQ(dir.Read("game/KALDREON.SCO"), "shipped\r\n");
  EXPECT_EQ(test::Names(dir.path() / "game"), (std::vector<std::string>{"KALDREON.DAT", "KALDREON.SCO"}));
  EXPECT_FALSE(dir.Exists("home"));
}

TEST(UserDirs, FollowTheXdgRules) {
  const struct {
    const char* what;
    Env env;
    const char* data;
  } cases[] = {
      {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/p"}}, "/x/data/kaldreon"},
      {"HOME alone", {{"HOME", "/home/p"}}, "/home/p/.local/share/kaldreon"},
      {"a relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/p"}},
       "/home/p/.local/share/kaldreon"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UserDataDir(From(c.env)), c.data) << c.what;
}

TEST(UserDirs, PicturesFromTheEnvironmentOrTheUsersDirectoryList) {
  test::TempDir dir;
  const std::string config = (dir.path() / "config").string();
  std::filesystem::create_directories(config);
  EXPECT_EQ(UserPicturesDir(From({{"XDG_PICTURES_DIR", "/pics"}})), "/pics/kaldreon");
  EXPECT_EQ(UserPicturesDir(From({{"XDG_CONFIG_HOME", config}, {"HOME", "/home/p"}})), "") << "no list";
  const struct {
    const char* list;
    const char* want;
  } cases[] = {
      {"# made by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/p/Bilder/kaldreon"},
      {"XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures/kaldreon"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},  // turned off
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
  };
  for (const auto& c : cases) {
    dir.Write("config/user-dirs.dirs", c.list);
    EXPECT_EQ(UserPicturesDir(From({{"XDG_CONFIG_HOME", config}, {"HOME", "/home/p"}})), c.want) << c.list;
  }
}

TEST(UserDirs, AnInstallIsFoundBesideTheProgram) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "bin");
  std::filesystem::create_directories(dir.path() / "share" / "kaldreon");
  const auto exe = dir.path() / "bin" / "kaldreon";
  EXPECT_EQ(InstalledContentDir(exe, "../share/kaldreon", "KALDREON.DAT"), "") << "no content there yet";
  dir.Write("share/kaldreon/KALDREON.DAT", "x");
  EXPECT_EQ(InstalledContentDir(exe, "../share/kaldreon", "KALDREON.DAT"), dir.path() / "share" / "kaldreon");
  EXPECT_EQ(InstalledContentDir("", "../share/kaldreon", "KALDREON.DAT"), "");
}

}  // namespace
}  // namespace kal
