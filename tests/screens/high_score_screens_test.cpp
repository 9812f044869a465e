/*
 * Plays the high score table and the name entry on the headless machine with scripted keys, then
 * checks the pixels drawn, the table in memory and the bytes on disk. Each test builds its own
 * rig, loads the script before starting it, and puts scores into the game before calling the
 * screen. The helpers supply a known table and its file form, so a test can compare the state
 * before and after a call. The parameterised test works out the expected table itself by inserting
 * one entry and dropping the last.
 */
#include "screens/high_score_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/high_scores.h"
#include "screens/screen_rig.h"

namespace kal {
namespace {

using test::ScreenRig;
using test::ShowsText;

// Builds a name as the table holds it: 30 columns for the name, then the level text. With a
// six-character level this gives 36 characters; a longer name would be cut at 30.
std::string Pad(std::string name, std::string level) {
  name.resize(30, ' ');
  return name + level;
}

// Scores 1000, 900, ... 100 held by A..J, all from level 4.
void FillTable(Game& g) {
  // Entries count from 1, so k = 1 gives A with 1000 and k = 10 gives J with 100.
  for (int k = 1; k <= 10; ++k) {
    g.highScores[k].name = Pad(std::string(1, char('A' + k - 1)), "     4");
    g.highScores[k].score = static_cast<uint16_t>(1100 - 100 * k);
  }
}

// The table in the layout of KALDREON.SCO: name line, then score line, each ended by CR LF.
std::string FileOf(const Game& g) {
  std::string bytes;
  for (const HighScoreEntry& e : g.highScores)
    bytes += std::string(e.name) + "\r\n" + std::to_string(e.score) + "\r\n";
  return bytes;
}

TEST(ShowHighScores, DrawsTheTableWithScoresEndingUnderScore) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 500 key Space tap\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  rig.g.gfx.DrawText(410, 30, "5");  // the whole screen is cleared
  FillTable(rig.g);
  rig.g.highScores[1].name = Pad("ALICE", "   ALL");
  // The largest value a 16-bit score holds. The screen writes two zeros after the stored number,
  // so this one fills all seven columns as 6553500.
  rig.g.highScores[1].score = 65535;
  rig.g.highScores[3].score = 123;
  rig.g.highScores[10].name = "";
  rig.g.highScores[10].score = 0;
  ShowHighScores(rig.g);
  EXPECT_GE(rig.m.NowUs(), 500'000u);
  // The screen as it stood just before the Space at 500 ms ended it.
  const test::Page& page = rig.PageBefore(500);
  EXPECT_TRUE(ShowsText(page, 20, 0, "The Top Ten"));
  for (int x = 20; x <= 108; ++x) ASSERT_EQ(page.At(x, 8), 1);
  EXPECT_TRUE(ShowsText(page, 20, 18, "No. Name                           Level  Score"));
  // The score's leading blanks draw nothing: the level column shows through them.
  EXPECT_TRUE(ShowsText(page, 20, 30, " 1. " + Pad("ALICE", "   ALL") + "6553500"));
  EXPECT_TRUE(ShowsText(page, 20, 40, " 2. " + Pad("B", "     4") + "  90000"));
  EXPECT_TRUE(ShowsText(page, 20, 50, " 3. " + Pad("C", "     4") + "  12300"));
  // An entry with no name still gets its number, and a score of 0 shows as 000 because the two
  // zeros are always added.
  EXPECT_TRUE(ShowsText(page, 20, 120, "10. " + std::string(36, ' ') + "    000"));
  EXPECT_TRUE(ShowsText(page, 410, 30, " "));
}

// One name entry: the score and level reached, the keys typed, and the place and text that must
// result.
struct Entry {
  const char* name;
  uint16_t score;
  uint8_t level;
  std::string typed;     // script lines from 100 ms on
  int place;             // 0: not entered
  std::string expected;  // the 36-character entry
};

class EnterHighScoreCase : public ::testing::TestWithParam<Entry> {};

TEST_P(EnterHighScoreCase, TakesTheNameAndSavesTheTable) {
  const Entry& c = GetParam();
  ScreenRig rig;
  // The + counts from the script line before, so Space comes 300 ms after the Enter that ends the
  // name.
  rig.m.LoadInputScript(c.typed + "+300 key Space tap\nat 20000 end\n");  // Space leaves the table
  rig.Start();
  FillTable(rig.g);
  const std::string before = FileOf(rig.g);
  rig.dir.Write("KALDREON.SCO", before);
  LoadHighScores(rig.g);  // the table as the game read it at its start
  rig.g.state.score = c.score;
  rig.g.state.level = c.level;
  std::vector<HighScoreEntry> expected(rig.g.highScores.begin(), rig.g.highScores.end());
  if (c.place > 0) {
    expected.insert(expected.begin() + (c.place - 1), HighScoreEntry{Text(c.expected), c.score});
    expected.pop_back();
  }
  EnterHighScore(rig.g);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(rig.g.highScores[k].name.view(), expected[k - 1].name.view()) << "entry " << k;
    EXPECT_EQ(rig.g.highScores[k].score, expected[k - 1].score) << "entry " << k;
  }
  // Typing the name must leave the game's own keyboard handler in the vector, and so must a score
  // that is turned away.
  EXPECT_EQ(rig.m.GetVector(kKeyboardVector), rig.g.gameKeyboardHandler);
  if (c.place > 0) {
    EXPECT_EQ(rig.dir.Read("KALDREON.SCO"), FileOf(rig.g));
    EXPECT_EQ(rig.g.highScores[c.place].name.size(), 36u);
    EXPECT_TRUE(ShowsText(rig.Now(), 20, 0, "The Top Ten"));
  } else {
    EXPECT_EQ(rig.dir.Read("KALDREON.SCO"), before);
    // The script's first key is the Space at 300 ms, so a clock still under 100 ms proves that no
    // key was waited for.
    EXPECT_LT(rig.m.NowUs(), 100'000u);  // nothing shown, nothing waited for
  }
}

// Enter once the n characters of the line before are typed (a tap every 100 ms).
std::string Enter(int n) {
  // For five characters typed from 100 ms on, the last falls at 500 ms and Enter at 700 ms.
  return "+" + std::to_string(100 * n + 100) + " key Enter tap\n";
}

// The scores are chosen against the 1000 to 100 table: 555 lands sixth, below 600 and above 500.
// Each case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterHighScoreCase,
    ::testing::Values(
        Entry{"LowerCaseArrivesAsCapitals", 1050, 3, "at 100 type ace 7\n" + Enter(5), 1,
              Pad("ACE 7", "     3")},
        Entry{"TabIgnored", 1050, 3, "at 100 type ab\n+200 key Tab tap\n+100 type c\n" + Enter(1), 1,
              Pad("ABC", "     3")},
        Entry{"EqualScoreGoesBelow", 800, 5, "at 100 type x\n" + Enter(1), 4, Pad("X", "     5")},
        Entry{"BeatsOnlyTheTenth", 150, 2, "at 100 type z\n" + Enter(1), 10, Pad("Z", "     2")},
        Entry{"GameCompleted", 555, 9, "at 100 type winner\n" + Enter(6), 6, Pad("WINNER", "   ALL")},
        Entry{"EqualToTheTenthIsNotEntered", 100, 2, "", 0, ""}, Entry{"ZeroIsNotEntered", 0, 1, "", 0, ""},
        // Enter and Backspace on an empty name do nothing; Backspace takes the last character.
        Entry{"EmptyEnterAndBackspace", 2000, 1,
              "at 100 key Enter tap\n+100 key Backspace tap\n+100 type ab\n+200 key Backspace tap\n+100 type "
              "c\n" +
                  Enter(1),
              1, Pad("AC", "     1")},
        // Keys without a character give 0 and their scan code: Left is "K", F7 is "A".
        Entry{"ExtendedKeysGiveTheirScanCode", 2000, 1, "at 100 key Left tap\n+100 key F7 tap\n" + Enter(1),
              1, Pad("KA", "     1")},
        // 31 characters typed, 30 kept; a full name gets no padding.
        Entry{"ThirtyFirstCharacterIgnored", 2000, 1,
              "at 100 type abcdefghijklmnopqrstuvwxyz01234\n" + Enter(31), 1,
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123     1"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EnterHighScore, CheatModeEntersNothing) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 100 type ace\nat 400 key Enter tap\nat 20000 end\n");
  rig.Start();
  FillTable(rig.g);
  rig.dir.Write("KALDREON.SCO", FileOf(rig.g));
  const std::string before = FileOf(rig.g);
  rig.g.cheatMode = true;
  // Enough for first place, so only cheat mode can keep it out.
  rig.g.state.score = 5000;
  EnterHighScore(rig.g);
  EXPECT_EQ(FileOf(rig.g), before);
  EXPECT_EQ(rig.dir.Read("KALDREON.SCO"), before);
  EXPECT_LT(rig.m.NowUs(), 100'000u);
}

TEST(EnterHighScore, EscEndsTheProgramAndTheFileKeepsItsContent) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 100 type ace\nat 400 key Esc tap\nat 20000 end\n");
  rig.Start();
  FillTable(rig.g);
  const std::string before = FileOf(rig.g);
  rig.dir.Write("KALDREON.SCO", before);
  LoadHighScores(rig.g);  // the table as the game read it at its start
  rig.g.state.score = 5000;
  // Esc comes at 400 ms, after all three letters, and stops the program with code 0 from inside
  // the name entry; the unfinished name must not reach the file.
  EXPECT_EQ(rig.RunToStop([&] { EnterHighScore(rig.g); }), 0);
  EXPECT_EQ(rig.dir.Read("KALDREON.SCO"), before);
  EXPECT_NE(rig.out.str().find("So long and thanx for fightin' this fish."), std::string::npos);
}

TEST(EnterHighScore, TheBoxShowsTheNameAsItIsTyped) {
  ScreenRig rig;
  rig.m.LoadInputScript(
      "at 100 type abc\nat 400 key Backspace tap\nat 800 key Enter tap\nat 1200 key Space tap\nat 20000 "
      "end\n");
  rig.Start();
  rig.RecordPages();
  // The table is not filled here, so a single point is enough to get in.
  rig.g.state.score = 1;
  EnterHighScore(rig.g);
  // The letters fall at 100, 200 and 300 ms, so this page, taken before the Backspace, shows all
  // three.
  const test::Page& typing = rig.PageBefore(400);
  EXPECT_TRUE(ShowsText(typing, 20, 80, "Well done! You're in the top ten."));
  EXPECT_TRUE(ShowsText(typing, 20, 89, "Please enter your name:"));
  EXPECT_TRUE(ShowsText(typing, 20, 100, "ABC"));
  for (int x = 18; x <= 261; ++x) ASSERT_EQ(typing.At(x, 99), 1);
  // After the Backspace the box is cleared behind the shorter name.
  EXPECT_TRUE(ShowsText(rig.PageBefore(800), 20, 100, "AB "));
}

}  // namespace
}  // namespace kal
