// The player's own directory behind the one game directory: the user file read from there (copied
// from the game directory the first time), what the game writes and renames kept there, the rest
// read from the game directory, which may be read-only. And where those directories are.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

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
  EXPECT_FALSE(dir.Exists("home/kaldreon/KALDREON.$$$"));
  EXPECT_FALSE(dir.Exists("game/KALDREON.$$$"));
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
