#include "screens/title.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/screen_rig.h"

namespace kal {
namespace {

using test::ScreenRig;
using test::ShowsText;

TEST(TitleScreen, ShowsThePageWithTheCreditColonsLinedUpAndNoTraceOfTheCheatKey) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 100 mouse left down\nat 150 mouse left up\nat 5000 end\n");
  rig.Start();
  TitleScreen(rig.g);
  // Starting a game does not wipe the title, so the page can still be read after the return.
  const test::Page page = rig.Now();
  EXPECT_TRUE(ShowsText(page, 30, 15, "Kaldreon"));
  EXPECT_TRUE(ShowsText(page, 30, 55, "Graphic Design : Microsoft Paintbrush"));
  EXPECT_TRUE(ShowsText(page, 30, 85, "Music          : missing"));
  EXPECT_TRUE(ShowsText(page, 30, 115, "Press 'H' for highscores"));
  EXPECT_TRUE(ShowsText(page, 30, 130, "Press 'I' for Instruction"));
  EXPECT_TRUE(ShowsText(page, 30, 145, "Press any other key to start this final battle"));
  // The free credit at y 70 keeps the label-and-colon form: colon in the 16th cell.
  EXPECT_TRUE(ShowsText(page, 30 + 15 * 8, 70, ": "));
  // A blank matches only an empty cell, so a failed match proves that something is drawn there,
  // whatever the text may be.
  EXPECT_FALSE(ShowsText(page, 30, 70, " "));  // it has a label
  EXPECT_FALSE(ShowsText(page, 30, 30, " "));  // and the line at y 30 is there

  // The key has to be a capital, and must differ from H and I, which already have a meaning on
  // this screen.
  EXPECT_TRUE(kCheatKey >= 'A' && kCheatKey <= 'Z');
  EXPECT_NE(kCheatKey, 'H');
  EXPECT_NE(kCheatKey, 'I');
  // Without this check, a search that never finds anything would let the next line pass.
  EXPECT_TRUE(test::GlyphAnywhere(page, 'H'));  // the search does find a letter that is shown
  EXPECT_FALSE(test::GlyphAnywhere(page, kCheatKey));
}

struct Choice {
  const char* name;
  std::string script;
  bool cheat;
  int leftWaiting;  // the key still in the system buffer afterwards, -1 for none
};

class TitleChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(TitleChoice, StartsAGameWithTheGameKeyboardBack) {
  const Choice& c = GetParam();
  ScreenRig rig;
  rig.m.LoadInputScript(c.script + "at 20000 end\n");
  rig.Start();
  TitleScreen(rig.g);
  EXPECT_EQ(rig.g.cheatMode, c.cheat);
  EXPECT_EQ(rig.m.GetVector(kKeyboardVector), rig.g.gameKeyboardHandler);
  // A leftover character would be taken as input by whatever reads the system buffer next.
  if (c.leftWaiting < 0) {
    EXPECT_FALSE(rig.m.KeyWaiting());
  } else {
    // An ASSERT, so that the read below is reached only with a key waiting.
    ASSERT_TRUE(rig.m.KeyWaiting());
    EXPECT_EQ(rig.m.ReadNextKey(), c.leftWaiting);
  }
}

// Moves the capital to its small letter, 32 further on in ASCII. Small h and i do work on the
// title, but the small cheat key must count as any other key and start a normal game.
const std::string kLowerCheat = std::string("at 100 type ") + char(kCheatKey - 'A' + 'a') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Choices, TitleChoice,
    ::testing::Values(Choice{"ButtonAlone", "at 100 mouse left down\nat 200 mouse left up\n", false, -1},
                      Choice{"LowerCaseCheatKey", kLowerCheat, false, -1},
                      Choice{"AnyOtherKey", "at 100 type 7\n", false, -1},
                      // A key without a character arrives as 0; its scan code (F5: 0x3F) stays waiting.
                      Choice{"FunctionKey", "at 100 key F5 tap\n", false, 0x3F}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TitleScreen, CheatKeyShowsTheNoticeUntilAClickAndStaysOnForLaterVisits) {
  ScreenRig rig;
  const std::string key(1, kCheatKey);
  // One script serves two visits: the key at 100 ms and Space at 1000 for the first, the key at
  // 2000 and the button at 3000 for the second.
  rig.m.LoadInputScript("at 100 type " + key + "\nat 1000 key Space tap\nat 2000 type " + key +
                        "\nat 3000 mouse left down\nat 3100 mouse left up\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  rig.g.gfx.DrawText(410, 30, "5");  // the status column is cleared with the rest
  TitleScreen(rig.g);
  EXPECT_TRUE(rig.g.cheatMode);
  EXPECT_GE(rig.m.NowUs(), 1000'000u);  // it waited for the click
  const test::Page& notice = rig.PageBefore(1000);
  // The notice is centred in the 400-pixel field: 26 characters give (400 - 208) / 2 = 96.
  EXPECT_TRUE(ShowsText(notice, 96, 50, "--- cheat mode enabled ---"));
  EXPECT_TRUE(ShowsText(notice, 52, 70, "use right button/return to enter next"));
  EXPECT_TRUE(ShowsText(notice, 176, 90, "level."));
  EXPECT_TRUE(ShowsText(notice, 56, 110, "scores won't be recorded in top ten."));
  EXPECT_TRUE(ShowsText(notice, 410, 30, " "));
  // The title's own lines at y 15 and 30 must be gone.
  EXPECT_TRUE(test::RowBlank(notice, 0, 49));

  // The key is pressed again with the mode already on and must not switch it off. This call
  // records more pages and may move the vector's storage, so the notice reference must not be used
  // after it.
  TitleScreen(rig.g);
  EXPECT_TRUE(rig.g.cheatMode);
  EXPECT_TRUE(ShowsText(rig.PageBefore(3000), 96, 50, "--- cheat mode enabled ---"));
}

TEST(TitleScreen, EscEndsTheProgramWithTheFarewell) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 100 key Esc tap\nat 5000 end\n");
  rig.Start();
  // TitleScreen does not return here; the exit code comes from the exception that RunToStop
  // catches.
  EXPECT_EQ(rig.RunToStop([&] { TitleScreen(rig.g); }), 0);
  EXPECT_NE(rig.out.str().find("So long and thanx for fightin' this fish."), std::string::npos);
  // The directory started empty, and leaving from the title must not create a score file.
  EXPECT_FALSE(rig.dir.Exists("KALDREON.SCO"));
}

TEST(TitleScreen, HShowsTheTableAndReturnsFromItIntoTheGame) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 100 type h\nat 1000 mouse left down\nat 1100 mouse left up\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  TitleScreen(rig.g);
  // The table was left by the click at 1000 ms, not straight after the h at 100.
  EXPECT_GE(rig.m.NowUs(), 1000'000u);
  EXPECT_FALSE(rig.g.cheatMode);
  // The table is what stays: the title page is not drawn again on the way out.
  EXPECT_TRUE(ShowsText(rig.Now(), 20, 0, "The Top Ten"));
  EXPECT_TRUE(ShowsText(rig.PageBefore(1000), 20, 0, "The Top Ten"));
}

TEST(TitleScreen, IShowsTheThreeInstructionPagesOneClickEachThenReturns) {
  ScreenRig rig;
  rig.dir.Write("KALDREON.TXT", "First page\r\n");
  rig.m.LoadInputScript(
      "at 100 type i\nat 1000 key Space tap\nat 2000 key Space tap\nat 3000 key Space tap\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  TitleScreen(rig.g);
  EXPECT_GE(rig.m.NowUs(), 3000'000u);
  // Together with the line above, this pins one page to one tap: a tap that turned two pages would
  // end the visit earlier, and a fourth page would still be waiting. The text has a single line,
  // yet all three pages are shown.
  EXPECT_LT(rig.m.NowUs(), 3100'000u);
  EXPECT_TRUE(ShowsText(rig.PageBefore(1000), 0, 0, "First page"));
  EXPECT_FALSE(rig.g.cheatMode);
}

}  // namespace
}  // namespace kal
