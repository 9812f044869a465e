/*
 * Plays whole games through PlayGame on scripted taps and tiny level files, then reads level,
 * lives and score from g.state. The fixture writes eight empty levels before each test; a test
 * then overwrites the ones it needs, sets cheatMode if it wants it, loads its script and starts
 * the game last. The first test calls only NewGame, to check what a used state is reset to.
 */
#include "shell/game_flow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/play_fixture.h"
#include "gfx/starfield.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

using test::SetType;

// A level file: one intro line, one outro line, and the schedule.
std::string LevelFile(int level, const std::string& schedule) {
  return "1\r\nLevel " + std::to_string(level) + "\r\n1\r\nCleared\r\n" + schedule;
}

// The level pages wait for a click: Space is tapped every 100 ms for the whole run, with the
// given actions (whole milliseconds, not on a tap's 100) put in among the taps in time order.
std::string Taps(int seconds, std::map<int, std::string> actions = {}) {
  // emplace leaves a key that is already there, so an action at 300 would take the place of that
  // tap, while one at 310 falls between two taps.
  for (int t = 100; t <= seconds * 1000; t += 100) actions.emplace(t, "key Space tap");
  std::string s;
  for (const auto& [t, action] : actions) s += "at " + std::to_string(t) + " " + action + "\n";
  return s;
}

MachineOptions InDir(const std::filesystem::path& path) {
  MachineOptions o;
  o.dataDir = path;
  return o;
}

class GameFlowTest : public test::PlayTest {
 protected:
  GameFlowTest() : test::PlayTest(InDir(dir.path())) {
    InitStars(g);
    for (int level = 1; level <= 8; ++level) Level(level, "0\r\n");
  }
  void Level(int level, const std::string& schedule) {
    dir.Write("KALDREON.LV" + std::to_string(level), LevelFile(level, schedule));
  }

  // Static because the base constructor takes dir.path() before a plain member of this class would
  // exist. The tests share the directory, which is why the constructor writes all eight levels
  // again.
  static inline test::TempDir dir;
};

TEST_F(GameFlowTest, NewGameStartsFreshAndKeepsTheOldBannerTextHidden) {
  g.state = {.score = 900,
             .lives = -3,
             .nextBonus = 1000,
             .praiseIndex = 4,
             .bannerText = "Well done!",
             .bannerTimer = 30,
             .level = 6};
  NewGame(g);
  const GameState& st = g.state;
  EXPECT_EQ(st.score, 0);
  EXPECT_EQ(st.lives, 5);
  EXPECT_EQ(st.nextBonus, 250);
  EXPECT_EQ(st.praiseIndex, 1);
  EXPECT_EQ(st.level, 1);
  EXPECT_EQ(st.bannerTimer, 0);
  EXPECT_EQ(st.bannerText.view(), "Well done!");
  EXPECT_GT(SetPixels(410, 60, 417, 67), 0) << "the score reads 0 until its first update";
  g.cheatMode = true;
  NewGame(g);
  EXPECT_EQ(st.lives, 100);
}

TEST_F(GameFlowTest, AllEightLevelsClearedGiveTheirBonusesAndTheEnding) {
  m.LoadInputScript(Taps(30));
  PlayGame(g);
  EXPECT_EQ(g.state.level, 9);
  // Ten points for each of the eight levels and 100 for the end make 180.
  EXPECT_EQ(g.state.score, 8 * 10 + 100);
  EXPECT_EQ(g.state.lives, 5 + 5) << "the closing page of level 7 gives five";
  EXPECT_EQ(g.state.nextBonus, 250) << "level bonuses give no bonus life by themselves";
  EXPECT_EQ(g.state.praiseIndex, 1) << "nor praise";
}

TEST_F(GameFlowTest, LosingTheLastLifeInLevelEightKeepsLevelEight) {
  // An enemy placed on the ship every tick: ten lives last ten ticks.
  SetType(g, 6, kShipStartX, kShipStartY, {{0, 0, 0, 1}});
  // The count of 200 matches the ten lines of twenty entries added below.
  std::string schedule = "200\r\n";
  for (int line = 0; line < 10; ++line) schedule += "6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6\r\n";
  Level(8, schedule);
  m.LoadInputScript(Taps(30));
  PlayGame(g);
  EXPECT_EQ(g.state.level, 8);
  EXPECT_EQ(g.state.lives, 0);
  EXPECT_EQ(g.state.score, 7 * 10) << "no bonus for the lost level, no final bonus";
}

TEST_F(GameFlowTest, EscGivesUpWithoutTheLevelBonus) {
  Level(1, "5\r\n0,0,0,0,0\r\n");
  m.LoadInputScript(Taps(30, {{310, "key Esc down"}, {410, "key Esc up"}}));
  PlayGame(g);
  EXPECT_EQ(g.state.level, 1);
  EXPECT_LT(g.state.lives, 1);
  EXPECT_EQ(g.state.score, 0);
}

TEST_F(GameFlowTest, TheCheatSkipCountsAsAClearedLevel) {
  for (int level = 1; level <= 8; ++level) Level(level, "200\r\n0\r\n");
  g.cheatMode = true;
  // Enter goes down at 0 and is not released, so it stays held through all eight levels.
  m.LoadInputScript(Taps(30, {{0, "key Enter down"}}));
  PlayGame(g);
  EXPECT_EQ(g.state.level, 9);
  EXPECT_EQ(g.state.lives, 105);
  EXPECT_EQ(g.state.score, 180);
}

}  // namespace
}  // namespace kal
