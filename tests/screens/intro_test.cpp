#include "screens/intro.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "screens/screen_rig.h"

namespace kal {
namespace {

using test::ScreenRig;
using test::SpritePixel;

constexpr int kFormation[8] = {0, 7, 4, 3, 1, 7, 3, 4};

bool TileAt(const test::Page& page, int x, int y, int n) {
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 30; ++i)
      if (page.At(x + i, y + j) != SpritePixel(n, i, j)) return false;
  return true;
}

TEST(Intro, SpaceAlreadyDownEndsItAfterOneFrameAndOneClick) {
  ScreenRig rig;
  rig.m.LoadInputScript("at 1 key Space down\nat 2000 end\n");
  rig.Start();
  const std::size_t changesBefore = rig.m.SpeakerLog().size();
  Intro(rig.g);

  EXPECT_EQ(rig.m.FrameCount(), 1u);
  const auto log = rig.m.SpeakerLog().subspan(changesBefore);
  ASSERT_EQ(log.size(), 2u);  // one click: the tone and its end
  EXPECT_EQ(log[0].divisor, Machine::kPitHz / 1000);
  EXPECT_EQ(log[1].divisor, 0);
  // The formation of the first frame: member 4 at the top, the wings 10, 20 and 30 rows lower.
  const test::Page page = rig.Now();
  for (int k = 1; k <= 7; ++k)
    EXPECT_TRUE(TileAt(page, 30 * k + 65, 10 * std::abs(k - 4) + 1, kFormation[k])) << "member " << k;
  EXPECT_EQ(rig.g.gfx.TextSize(), 1);
}

// Frames 1..140 are the descent, 141..211 the line passes, 212..511 the disc steps.
struct PhaseClock {
  ScreenRig* rig;
  uint64_t linesStartUs = 0, discsStartUs = 0;
  static void OnTick(void* self) {
    auto& c = *static_cast<PhaseClock*>(self);
    const uint64_t f = c.rig->m.FrameCount();
    if (f >= 140 && c.linesStartUs == 0) c.linesStartUs = c.rig->m.NowUs();
    if (f >= 211 && c.discsStartUs == 0) c.discsStartUs = c.rig->m.NowUs();
    SoundTick(&c.rig->g);
  }
};

TEST(Intro, PlaysItsThreePhasesToTheEndAndLeavesEachMembersLastLine) {
  ScreenRig rig(1);
  rig.m.LoadInputScript("at 60000 end\n");
  rig.Start();
  PhaseClock clock{&rig};
  rig.m.SetVector(kTickVector, Handler{&PhaseClock::OnTick, &clock});
  Intro(rig.g);
  // Every descent frame, line pass and disc step is a frame of its own.
  EXPECT_EQ(rig.m.FrameCount(), 140u + 71u + 300u);
  // Each member keeps its last line, at least 41 pixels from 2 rows above its final place up.
  const test::Page page = rig.Now();
  for (int k = 1; k <= 7; ++k) {
    const int x = 30 * k + 80, y0 = 10 * std::abs(k - 4) + 138;
    for (int y = y0 - 38; y <= y0; ++y) ASSERT_EQ(page.At(x, y), 1) << "member " << k << " row " << y;
  }
  // Played to its end: the speaker is silent and the erasing settings stay.
  EXPECT_FALSE(rig.m.SpeakerSounding());
  EXPECT_EQ(rig.g.gfx.TextSize(), 1);
  EXPECT_EQ(rig.g.gfx.Colour(), 0);
  EXPECT_EQ(rig.g.gfx.FillPattern(), 0);
}

TEST(Intro, SpaceInTheDiscPhaseDoesNotCutItShort) {
  // Same seed, same run: find when the discs begin, then hold Space from a moment after that.
  uint64_t discsMs = 0;
  {
    ScreenRig rig(7);
    rig.m.LoadInputScript("at 60000 end\n");
    rig.Start();
    PhaseClock clock{&rig};
    rig.m.SetVector(kTickVector, Handler{&PhaseClock::OnTick, &clock});
    Intro(rig.g);
    discsMs = clock.discsStartUs / 1000;
  }
  ScreenRig rig(7);
  rig.m.LoadInputScript("at " + std::to_string(discsMs + 500) + " key Space down\nat 60000 end\n");
  rig.Start();
  Intro(rig.g);
  EXPECT_EQ(rig.m.FrameCount(), 511u);
}

TEST(Intro, SpaceDuringTheLinesEndsItBeforeTheDiscs) {
  ScreenRig rig(3);
  rig.m.LoadInputScript("at 3000 key Space down\nat 60000 end\n");
  rig.Start();
  Intro(rig.g);
  EXPECT_GT(rig.m.FrameCount(), 140u);
  EXPECT_LT(rig.m.FrameCount(), 212u);
  EXPECT_EQ(rig.g.gfx.TextSize(), 1);
  EXPECT_FALSE(rig.m.SpeakerSounding());
}

}  // namespace
}  // namespace kal
