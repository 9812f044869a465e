#include "desktop/settings_keeper.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <sstream>

#include "support/temp_dir.h"

namespace kal {
namespace {

constexpr uint64_t kSecond = 1000000;

// The player's settings as a running window has them: each change is heard whole, before and after.
struct Player {
  SettingsKeeper& keeper;
  Settings now = {};
  template <typename Change>
  void Set(Change change) {
    const Settings was = now;
    change(now);
    keeper.Change(was, now);
  }
  void Volume(int v) {
    Set([v](Settings& s) { s.volume = v; });
  }
  void Fullscreen(bool on) {
    Set([on](Settings& s) { s.fullscreen = on; });
  }
};

TEST(SettingsKeeper, ADamagedFileStaysUntilThePlayerChangesSomethingThenOnlyThatChanges) {
  test::TempDir dir;
  const std::string damaged = "[machine]\nvolume = 35\nscale = blurry\nadapter = hercules\n";
  dir.Write("kaldreon.conf", damaged);
  const SettingsRead read = ReadSettings(dir.path() / "kaldreon.conf");
  ASSERT_NE(read.warning, "");
  {
    SettingsKeeper keeper(dir.path() / "kaldreon.conf", read.settings);
    Player player{keeper, read.settings};
    player.Volume(35);         // what the file says already
    player.Fullscreen(false);  // the default it stands for
    keeper.Tick(0);
    keeper.Flush();
    keeper.Settle();
    EXPECT_EQ(dir.Read("kaldreon.conf"), damaged);

    player.Fullscreen(true);
    keeper.Tick(kSecond);
    keeper.Settle();
    EXPECT_EQ(keeper.Writes(), 1);
  }
  const SettingsRead back = ReadSettings(dir.path() / "kaldreon.conf");
  EXPECT_EQ(back.warning, "") << "written whole";
  Settings want;
  want.volume = 35;
  want.hercules = true;
  want.fullscreen = true;
  EXPECT_EQ(back.settings, want);
}

TEST(SettingsKeeper, WritesAtMostOnceASecondAndTheLastChangeAtTheEnd) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon" / "kaldreon.conf";
  SettingsKeeper keeper(file, Settings{});
  Player player{keeper};
  struct Step {
    uint64_t atUs;
    int volume;  // -1: no change, only time passes
    int writes;  // after the step
    int onDisk;  // the volume the file holds, -1 none
  };
  const Step steps[] = {
      {0, -1, 0, -1},                       // nothing changed: no file
      {kSecond / 10, 90, 1, 90},            // the first change is written at once
      {kSecond / 5, 80, 1, 90},             // a burst waits ...
      {kSecond / 2, 70, 1, 90},             //
      {kSecond / 10 + kSecond, -1, 2, 70},  // ... a second after the last write
      {kSecond * 2, -1, 2, 70},             // nothing new
      {kSecond * 5, 60, 3, 60},             // long after: at once again
      {kSecond * 5 + 10, 50, 3, 60},
  };
  for (const Step& s : steps) {
    if (s.volume >= 0) player.Volume(s.volume);
    keeper.Tick(s.atUs);
    keeper.Settle();
    EXPECT_EQ(keeper.Writes(), s.writes) << "at " << s.atUs;
    EXPECT_EQ(std::filesystem::exists(file) ? ReadSettings(file).settings.volume : -1, s.onDisk)
        << "at " << s.atUs;
  }
  keeper.Flush();
  keeper.Settle();
  EXPECT_EQ(ReadSettings(file).settings.volume, 50);
  EXPECT_FALSE(keeper.Waiting());
}

TEST(SettingsKeeper, AMissingFileIsMadeOnTheFirstChangeWithEveryKeyExplained) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  {
    SettingsKeeper keeper(file, ReadSettings(file).settings);
    keeper.Tick(0);
    EXPECT_FALSE(std::filesystem::exists(file));
    Player{keeper}.Set([](Settings& s) { s.window = WindowPlace{800, 600, 40, 30}; });
  }  // the end of the run flushes
  const std::string text = dir.Read("kaldreon.conf");
  EXPECT_EQ(ReadSettings(file).settings.window, (WindowPlace{800, 600, 40, 30}));
  // Each key has its line (commented out while it is unset) and a comment of its own above it.
  for (const std::string key :
       {"volume", "fullscreen", "window", "scale", "colour", "pause-on-focus-loss", "adapter"}) {
    std::istringstream lines(text);
    std::string line, previous;
    bool found = false;
    while (std::getline(lines, line) && !found) {
      found = line.rfind(key + " = ", 0) == 0 || line.rfind("# " + key + " = ", 0) == 0;
      if (!found) previous = line;
    }
    EXPECT_TRUE(found) << key;
    EXPECT_EQ(previous.rfind("# ", 0), 0u) << key;
    EXPECT_EQ(previous.find(" = "), std::string::npos) << key << ": " << previous;
  }
}

// The window changes its keys only: the player's comments, and what the player edited in the file
// while the game ran, stay; a key whose write failed goes with the next.
TEST(SettingsKeeper, ThePlayersOwnLinesAndEditsSurviveTheWindowsChanges) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  const std::string mine =
      "# the evening machine\n[machine]\nvolume = 35  # the neighbours\nadapter = cga\n" +
      std::string(100, '#') + "\n";
  dir.Write("kaldreon.conf", mine);
  SettingsKeeper keeper(file, ReadSettings(file).settings);
  Player player{keeper, ReadSettings(file).settings};
  dir.Write("kaldreon.conf", mine + "colour = amber  # edited while it ran\n");

  // The first write fails: the file may not grow past 64 bytes.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  tiny.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  player.Volume(20);
  keeper.Tick(0);
  keeper.Settle();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(keeper.Writes(), 0);

  player.Fullscreen(true);
  keeper.Tick(2 * kSecond);
  keeper.Settle();
  EXPECT_EQ(keeper.Writes(), 1);
  EXPECT_EQ(dir.Read("kaldreon.conf"),
            "# the evening machine\n[machine]\nvolume = 20  # the neighbours\nadapter = cga\n" +
                std::string(100, '#') + "\ncolour = amber  # edited while it ran\n" +
                "# Start in fullscreen: yes or no (F11 or Alt+Enter switches).\nfullscreen = yes\n");
}

// The run's settings are the file's with the command line over them: a change of the player's
// keeps only the rows it changed, never what the command line said for this run.
TEST(SettingsKeeper, OnlyTheRowsThePlayerChangedReachTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  dir.Write("kaldreon.conf", "[machine]\nvolume = 35\n[keys]\nZ = Space\n");
  const SettingsRead read = ReadSettings(file);
  Settings run = read.settings;
  run.fullscreen = true;           // --fullscreen
  run.scale = ScaleMode::Integer;  // --scale-mode integer
  {
    SettingsKeeper keeper(file, read.settings);
    Player player{keeper, run};
    player.Set([](Settings& s) {
      s.colour = Phosphor::Amber;
      ParseKeyLine("X", "Esc", s.keys);
    });
  }
  Settings want = read.settings;
  want.colour = Phosphor::Amber;
  ParseKeyLine("X", "Esc", want.keys);
  EXPECT_EQ(ReadSettings(file).settings, want);
}

TEST(SettingsKeeper, AFailedWriteIsReportedOnceAndTriedAgainAtTheNextChange) {
  test::TempDir dir;
  dir.Write("blocker", "a file where the settings' directory should be");
  const auto file = dir.path() / "blocker" / "kaldreon.conf";
  std::ostringstream err;
  SettingsKeeper keeper(file, Settings{}, &err);
  Player player{keeper};
  for (int i = 0; i < 3; ++i) {
    player.Volume(10 * i + 1);
    keeper.Tick(uint64_t(i) * 2 * kSecond);
  }
  keeper.Flush();
  keeper.Settle();
  EXPECT_EQ(keeper.Writes(), 0);
  const std::string said = err.str();
  EXPECT_NE(said.find("kaldreon: the settings could not be saved: "), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

}  // namespace
}  // namespace kal
