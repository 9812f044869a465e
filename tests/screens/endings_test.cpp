#include "screens/endings.h"

#include <gtest/gtest.h>

#include "screens/screen_rig.h"

namespace kal {
namespace {

using test::ScreenRig;
using test::ShowsText;

TEST(GameOver, WritesLargeOverTheLastPictureAndLetsTheToneFallFrom200Hz) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 1500 key Space tap\nat 20000 end\n");
  rig.Start();
  rig.g.gfx.DrawLine(0, 120, 399, 120);  // what the last frame left stays
  const uint64_t startUs = rig.m.NowUs();
  const std::size_t before = rig.m.SpeakerLog().size();
  GameOver(rig.g);
  const test::Page page = rig.Now();
  EXPECT_TRUE(ShowsText(page, 128, 80, "GAME OVER", 2));
  EXPECT_EQ(page.At(0, 120), 1);
  EXPECT_EQ(rig.g.gfx.TextSize(), 1);

  const auto log = rig.m.SpeakerLog().subspan(before);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().divisor, Machine::kPitHz / 200);
  EXPECT_EQ(log[log.size() - 2].divisor, Machine::kPitHz / 19);  // the last tone the speaker takes
  EXPECT_EQ(log.back().divisor, 0);
  EXPECT_GE(log.back().timeUs - startUs, 1001'000u);
  EXPECT_FALSE(rig.m.SpeakerSounding());
}

TEST(GameOver, WithSoundOffStaysSilentButTakesAsLong) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 1500 key Space tap\nat 20000 end\n");
  rig.Start();
  rig.g.sound.soundOn = false;
  const std::size_t before = rig.m.SpeakerLog().size();
  rig.RecordPages();
  GameOver(rig.g);
  for (const SpeakerChange& c : rig.m.SpeakerLog().subspan(before)) EXPECT_EQ(c.divisor, 0);
  // Still in the tone's second when the click came: it waited for the click after it.
  EXPECT_GE(rig.m.NowUs(), 1500'000u);
}

// The ending with the same stars, run once with the real pictures and once with blank ones.
struct EndingRun {
  explicit EndingRun(bool blankFlight) {
    rig.m.LoadInputScript("at 8000 key Space tap\nat 20000 end\n");
    rig.Start();
    if (blankFlight) {
      for (int n : {8, 12, 13}) rig.g.gfx.GrabImage(0, 0, 29, 29, rig.g.sprites.images[n]);  // all clear
    }
    rig.g.gfx.DrawLine(0, 190, 399, 190);  // cleared first
    rig.RecordPages();
    TheEnd(rig.g);
  }
  ScreenRig rig{5};
};

TEST(TheEnd, FlightAndExplosionLeaveSunStarsAndTextAsTheyWere) {
  EndingRun real(false), blank(true);
  const test::Page page = real.rig.Now();
  EXPECT_EQ(page, blank.rig.Now());
  EXPECT_EQ(page.At(40, 60), 1);  // the sun
  EXPECT_EQ(page.At(21, 60), 1);  // its rim, 20 across and 20 x 4167 / 10000 rows high
  EXPECT_EQ(page.At(40, 52), 1);
  EXPECT_EQ(page.At(0, 190), 0);
  EXPECT_TRUE(ShowsText(page, 100, 15, "The End"));
  EXPECT_TRUE(ShowsText(page, 100, 30, "You have finally killed the human"));
  EXPECT_TRUE(ShowsText(page, 100, 40, "race - except of yourself. To finish"));
  EXPECT_TRUE(ShowsText(page, 100, 50, "your task you return to the Earth's"));
  EXPECT_TRUE(ShowsText(page, 100, 60, "sun and kill the last human."));
  EXPECT_TRUE(ShowsText(page, 100, 75, "Congreatulations."));
  EXPECT_EQ(real.rig.g.gfx.FillPattern(), 0);
  EXPECT_EQ(real.rig.g.gfx.Colour(), 1);
  EXPECT_EQ(real.rig.g.gfx.TextSize(), 1);
}

TEST(TheEnd, PicturesShowInvertedOverTheSunWhileTheyStand) {
  EndingRun real(false), blank(true);
  const test::Page still = blank.rig.Now();
  // Mid-flight, at 2 s: the sprite stands XORed over the still picture somewhere on its path.
  const test::Page& mid = real.rig.PageBefore(2000);
  EXPECT_FALSE(mid == still);
  // The first explosion frame stands at (46, 50) from 121 steps of 40 ms on, for 300 ms.
  const test::Page& blast = real.rig.PageBefore(121 * 40 + 200);
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 30; ++i)
      ASSERT_EQ(blast.At(46 + i, 50 + j), still.At(46 + i, 50 + j) ^ test::SpritePixel(12, i, j))
          << i << "," << j;
}

}  // namespace
}  // namespace kal
