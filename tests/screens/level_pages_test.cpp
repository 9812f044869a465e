/*
 * Checks the text pages before and after a level: where their lines stand, what ends the wait, and
 * what the outro changes in the game state. One sample page with a blank line and an overlong line
 * serves both screens, and ExpectPage looks for it among the pages recorded while the screen was
 * waiting. The outro tests also cover the gift of lives, the banner timer and the silencing of a
 * running sound effect.
 */
#include "screens/level_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/screen_rig.h"

namespace kal {
namespace {

using test::ScreenRig;
using test::ShowsText;

// The field is 400 pixels wide: 9 characters start at (400 - 72) / 2 = 164. Fifty characters just
// fit, at 0; 51 would start at -4.
int Centred(std::string_view text) {
  return (400 - 8 * static_cast<int>(text.size())) / 2;
}

// Line n belongs at y 10n. The lines not set here keep their fresh content and must show as blank.
void FillPage(Table1<Text, 20>& lines) {
  lines[1] = "LEVEL ONE";
  lines[2] = "";                    // a blank row
  lines[3] = std::string(51, 'W');  // wider than the field: not shown at all
  lines[4] = "The first wave is coming.";
  lines[20] = "bottom";
}

void ExpectPage(const test::Page& page) {
  EXPECT_TRUE(ShowsText(page, Centred("LEVEL ONE"), 10, "LEVEL ONE"));
  EXPECT_TRUE(test::RowBlank(page, 20, 39));  // rows 2 and 3
  EXPECT_TRUE(ShowsText(page, Centred("The first wave is coming."), 40, "The first wave is coming."));
  EXPECT_TRUE(test::RowBlank(page, 50, 199));
}

TEST(LevelPages, IntroPageShowsItsRowsUntilTheClickThenClearsTheField) {
  ScreenRig rig;
  // Esc only turns the page here: the call must return normally, without ending the program.
  rig.m.LoadInputScript("at 500 key Esc tap\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  rig.g.gfx.DrawText(410, 0, "5");  // the status column keeps what it shows
  FillPage(rig.g.introLines);
  ShowLevelIntro(rig.g);
  EXPECT_GE(rig.m.NowUs(), 500'000u);
  ExpectPage(rig.PageBefore(500));
  const test::Page after = rig.Now();
  EXPECT_TRUE(ShowsText(after, 410, 0, "5"));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x <= 400; ++x) ASSERT_EQ(after.At(x, y), 0);
}

TEST(LevelPages, TheTwentiethLineStandsBelowTheFieldOnHercules) {
  ScreenRig rig(1, /*hercules=*/true);
  rig.m.LoadInputScript("at 500 key Space tap\nat 20000 end\n");
  rig.Start();
  FillPage(rig.g.introLines);
  ShowLevelIntro(rig.g);
  EXPECT_TRUE(ShowsText(rig.Now(), Centred("bottom"), 200, "bottom"));  // clearing the field leaves it
}

struct OutroCase {
  const char* name;
  uint8_t level;
  int8_t lives, livesAfter;
  const char* banner;
  uint8_t timerAfter;
};

class LevelOutro : public ::testing::TestWithParam<OutroCase> {};

TEST_P(LevelOutro, GivesLevelSevensLivesAndCancelsOnlyTheWarning) {
  const OutroCase& c = GetParam();
  ScreenRig rig;
  rig.m.LoadInputScript("at 500 mouse left down\nat 600 mouse left up\nat 20000 end\n");
  rig.Start();
  rig.RecordPages();
  rig.g.state.level = c.level;
  rig.g.state.lives = c.lives;
  rig.g.state.bannerText = c.banner;
  // A value other than 0, so that a cancelled banner can be told from one left running.
  rig.g.state.bannerTimer = 40;
  FillPage(rig.g.outroLines);
  ShowLevelOutro(rig.g);
  EXPECT_EQ(rig.g.state.lives, c.livesAfter);
  EXPECT_EQ(rig.g.state.bannerTimer, c.timerAfter);
  ExpectPage(rig.PageBefore(500));
  if (c.lives != c.livesAfter) {
    // The new count must also be redrawn in the status column, not just stored.
    EXPECT_TRUE(ShowsText(rig.Now(), 410, 30, std::to_string(c.livesAfter)));
  }
}

// The gift adds five: 3 becomes 8, -2 becomes 3, and 125 stops at 127. The banner is judged by its
// whole text and at any level, so "TARGET NEAR" without its exclamation mark keeps its 40.
INSTANTIATE_TEST_SUITE_P(Cases, LevelOutro,
                         ::testing::Values(OutroCase{"Level7GivesFive", 7, 3, 8, "TARGET NEAR!", 0},
                                           OutroCase{"Level7FromBelowZero", 7, -2, 3, "Well done!", 40},
                                           // The count is one signed byte: the gift stops at its top.
                                           OutroCase{"Level7NearTheTop", 7, 125, 127, "", 40},
                                           OutroCase{"Level6GivesNone", 6, 3, 3, "BONUS-LIVE!", 40},
                                           OutroCase{"WarningCancelled", 2, 4, 4, "TARGET NEAR!", 0},
                                           OutroCase{"NearlyTheWarning", 2, 4, 4, "TARGET NEAR", 40}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LevelPages, OutroSilencesTheEffectAndWaitsForAFreshClickAfter200Ms) {
  ScreenRig rig;
  // The button goes down during the 200 ms pause and is still held when the wait starts.
  rig.m.LoadInputScript("at 100 mouse left down\nat 700 mouse left up\nat 900 key Space tap\nat 20000 end\n");
  rig.Start();
  StartSoundEffect(rig.g, 2);
  // Lets the effect get going, so that there is something for the outro to silence.
  rig.g.m.DelayMs(60);
  const uint64_t startUs = rig.m.NowUs();
  ShowLevelOutro(rig.g);
  // Had the held button counted, the outro would have ended soon after its pause, and at 700 ms
  // had the release counted; only the Space tap at 900 may end it.
  EXPECT_GE(rig.m.NowUs(), 900'000u);
  // From the outro's first tick on, the speaker stays silent.
  bool soundedLate = false;
  // A divisor of 0 is the end of a tone. The 60 ms of grace leave time for the first tick.
  for (const SpeakerChange& c : rig.m.SpeakerLog())
    if (c.timeUs > startUs + 60'000 && c.divisor != 0) soundedLate = true;
  EXPECT_FALSE(soundedLate);
  // The log holds only changes, so a tone begun earlier and never stopped would show up here
  // alone.
  EXPECT_FALSE(rig.m.SpeakerSounding());
}

}  // namespace
}  // namespace kal
