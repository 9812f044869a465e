/*
 * Tests how enemies enter play and how they fly, frame by frame. SpawnEnemies counts spawnClock
 * up, and every twenty-first call moves schedulePosition on and may put the scheduled type into a
 * free slot; MoveEnemies steps, animates, draws and finally parks what the slots hold. Both work
 * on the same slots, so a slot that MoveEnemies parks is one SpawnEnemies can fill. The tests set
 * the clock, schedule or slots directly, call the routine and read back slots, sounds and pixels.
 */
#include "game/enemies.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/play_fixture.h"
#include "game/status.h"

namespace kal {
namespace {

using test::Move;
using test::SetType;

class SpawnTest : public test::PlayTest {
 protected:
  // Fills the entries from 1 and leaves those after the list as they were; the length is given
  // apart because a level may run longer than its entries.
  void Schedule(std::initializer_list<uint8_t> entries, uint16_t length) {
    g.schedule.length = length;
    std::size_t i = 1;
    for (uint8_t e : entries) g.schedule.entries[i++] = e;
  }
  // Frames (from 1) on which SpawnEnemies advanced the schedule.
  std::vector<int> TickFrames(int frames) {
    // A tick is seen by the change in schedulePosition, so entries that place nothing count too.
    std::vector<int> ticks;
    for (int f = 1; f <= frames; ++f) {
      const uint16_t before = g.schedulePosition;
      SpawnEnemies(g);
      if (g.schedulePosition != before) ticks.push_back(f);
    }
    return ticks;
  }
};

TEST_F(SpawnTest, TicksOnTheTwentyFirstFrameAndEveryTwentyFirstAfter) {
  Schedule({1, 0, 2}, 3);
  EXPECT_EQ(TickFrames(70), (std::vector<int>{21, 42, 63}));
  EXPECT_EQ(g.schedulePosition, 3);
  // The last tick fell on frame 63, so 70 - 63 = 7 frames already count toward the next.
  EXPECT_EQ(g.spawnClock, 7);
}

TEST_F(SpawnTest, PlacesTheEntryInTheFirstFreeSlotAtItsStart) {
  // A move is written as frames, x step, y step and animation; the 7 here is what the slot's
  // moveTimer must start at.
  SetType(g, 2, 50, 20, {{7, 1, 1, 1}, {3, 0, 2, 1}});
  Schedule({2}, 1);
  Place(1, 10, 10);
  g.slots[2].x = 380;  // past the right edge: free
  g.slots[2].frameIndex = 9;
  // With 20 frames already counted, the next call is the twenty-first, so one call makes one tick.
  g.spawnClock = 20;
  SpawnEnemies(g);
  const EnemySlot& s = g.slots[2];
  EXPECT_EQ(s.x, 50);
  EXPECT_EQ(s.y, 20);
  EXPECT_EQ(s.type, 2);
  EXPECT_EQ(s.moveIndex, 1);
  EXPECT_EQ(s.moveTimer, 7);
  EXPECT_EQ(s.frameIndex, 9) << "the frame index is what the slot's last enemy left";
}

// The sum is the position plus 30 in 16 bits: 370 + 30 = 400 is still busy and 401 is free, while
// 65507 + 30 wraps to 1 and counts as busy.
TEST_F(SpawnTest, SlotsFreeByTheirWrappedSums) {
  struct Case {
    uint16_t x, y;
    bool free;
  } cases[] = {
      {370, 170, false},  {371, 0, true},
      {0, 171, true},     {65535, 0, false},  // -1: the sum wraps to 29, so it stays busy until it is parked
      {65507, 0, false},  {0, 65506, false},
      {kParked, 0, true}, {0, kParked, true},
  };
  for (const Case& c : cases) {
    ResetField();
    // With the other slots busy at 0, 0, the entry can only land in slot 1 or be lost.
    for (EnemySlot& s : g.slots) s.x = 0, s.y = 0, s.type = 1;  // all busy
    g.slots[1].x = c.x;
    g.slots[1].y = c.y;
    Schedule({3}, 1);
    g.spawnClock = 20;
    SpawnEnemies(g);
    EXPECT_EQ(g.slots[1].type == 3, c.free) << c.x << "," << c.y;
  }
}

TEST_F(SpawnTest, EntriesThatPlaceNothingStillUseUpTheirTick) {
  // 0, a type the data never defined, a type past the table, and two entries for full slots.
  Schedule({0, 9, 60, 3, 3, 2}, 6);
  for (std::size_t i = 1; i <= 10; ++i) Place(i, 0, 0);
  for (int tick = 1; tick <= 5; ++tick) {
    g.spawnClock = 20;
    SpawnEnemies(g);
  }
  EXPECT_EQ(g.schedulePosition, 5);
  for (std::size_t i = 1; i <= 10; ++i) EXPECT_EQ(g.slots[i].type, 1) << i;
  // The two 3s that met full slots are not tried again: the sixth tick takes the sixth entry, the
  // 2.
  g.slots[4].x = kParked;
  g.spawnClock = 20;
  SpawnEnemies(g);
  EXPECT_EQ(g.slots[4].type, 2) << "the next free slot goes to the next entry";
}

TEST_F(SpawnTest, ATypeWithoutMovesOrBeyondTheDataPlacesNothing) {
  SetType(g, 4, 100, 0, {});
  Schedule({4, 6, 50, 51, 255}, 5);
  for (int tick = 1; tick <= 5; ++tick) {
    g.spawnClock = 20;
    SpawnEnemies(g);
  }
  EXPECT_EQ(g.schedulePosition, 5);
  // Placing would overwrite y with the type's start, so a y still parked shows the slot was left
  // alone.
  for (const EnemySlot& s : g.slots) EXPECT_EQ(s.y, kParked);
}

TEST_F(SpawnTest, ALevelLongerThanItsTableLastsItsLengthWithNothingPlacedPastIt) {
  for (std::size_t i = 1; i <= 200; ++i) g.schedule.entries[i] = 0;
  g.schedule.length = 210;
  // The tick reaches position 201, inside the length of 210 but past the 200 entries.
  g.schedulePosition = 200;
  g.spawnClock = 20;
  SpawnEnemies(g);
  EXPECT_EQ(g.schedulePosition, 201);
  for (const EnemySlot& s : g.slots) EXPECT_EQ(s.y, kParked);
}

// Effect 7 on every one of the last 24 ticks; the banner only while no other is running.
TEST_F(SpawnTest, TheWarningComesOverTheLastTwentyFourTicks) {
  // Length 25 first warns on tick 25 - 24 + 1 = 2, and length 30 on tick 7; length 24 never warns.
  // A banner is gone after 80 frames, and the fourth tick after it comes 84 frames on, so banners
  // are four ticks apart.
  struct Case {
    uint16_t length;
    int firstWarned;           // 0: never
    std::vector<int> banners;  // ticks that set the banner: it runs 80 frames, ticks come every 21
  } cases[] = {{24, 0, {}}, {25, 2, {2, 6, 10, 14, 18, 22}}, {30, 7, {7, 11, 15, 19, 23, 27}}};
  for (const Case& c : cases) {
    ResetField();
    g.state.bannerTimer = 0;
    g.schedule.length = c.length;
    for (std::size_t i = 1; i <= 200; ++i) g.schedule.entries[i] = 0;
    std::vector<int> soundTicks, bannerTicks;
    for (int frame = 1; frame <= 21 * c.length; ++frame) {
      // Set back each frame, so that a 7 seen below was started by this very call.
      g.sound.soundCurrent = 1;
      const uint8_t timerBefore = g.state.bannerTimer;
      SpawnEnemies(g);
      // The clock is back at 0 only on the frame that ticked.
      if (g.spawnClock == 0) {
        if (g.sound.soundCurrent == 7) soundTicks.push_back(g.schedulePosition);
        if (g.state.bannerTimer == 80 && timerBefore != 80) bannerTicks.push_back(g.schedulePosition);
      }
      UpdateBanner(g);
    }
    std::vector<int> warned;
    for (int t = c.firstWarned; c.firstWarned != 0 && t <= c.length; ++t) warned.push_back(t);
    EXPECT_EQ(soundTicks, warned) << c.length;
    EXPECT_EQ(bannerTicks, c.banners) << c.length;
    if (!c.banners.empty()) {
      EXPECT_EQ(g.state.bannerText.view(), "TARGET NEAR!");
    }
  }
}

TEST_F(SpawnTest, TheWarningLeavesARunningBannerAlone) {
  g.schedule.length = 25;
  g.schedulePosition = 10;
  g.state.bannerText = "Well done!";
  g.state.bannerTimer = 3;
  g.spawnClock = 20;
  SpawnEnemies(g);
  EXPECT_EQ(g.sound.soundCurrent, 7);
  EXPECT_EQ(g.state.bannerText.view(), "Well done!");
  EXPECT_EQ(g.state.bannerTimer, 3);
}

class MoveEnemiesTest : public test::PlayTest {};

TEST_F(MoveEnemiesTest, APlacedEnemyIsFirstDrawnOneStepOnAndCyclesItsTiles) {
  SetType(g, 1, 100, 50, {{0, 2, 1, 1}});
  Place(1, 100, 50);
  g.slots[1].frameIndex = 1;
  std::vector<int> shown;
  for (int f = 1; f <= 4; ++f) {
    MoveEnemies(g);
    shown.push_back(TileAt(100 + 2 * f, 50 + f));
  }
  // Frame index 1 first becomes 2: the second sprite number shows first.
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_EQ(Pixel(100, 50), 0) << "the start position itself is never drawn";
  // The first image, at 102, 51, reached down to row 80; the next starts at column 104, so column
  // 102 keeps its pixels.
  EXPECT_EQ(Pixel(102, 80), 1) << "nothing erases the part of an old image the new tile misses";
}

TEST_F(MoveEnemiesTest, AMoveLastsItsFramesAndZeroLastsTwoHundredFiftySix) {
  struct Case {
    uint8_t frames;
    int lasts;
  } cases[] = {{1, 1}, {5, 5}, {255, 255}, {0, 256}};
  // The timer is counted down before it is tested, so a 0 wraps to 255 and takes 256 calls to come
  // back to 0.
  for (const Case& c : cases) {
    SetType(g, 1, 100, 0, {{c.frames, 0, 0, 1}, {0, 1, 0, 1}});
    Place(1, 100, 0);
    int frames = 0;
    while (g.slots[1].moveIndex == 1 && frames < 1000) {
      MoveEnemies(g);
      ++frames;
    }
    EXPECT_EQ(frames, c.lasts) << int{c.frames};
    // The second move steps x by 1, so x would be 101 if the frame that changes moves already used
    // the new step.
    EXPECT_EQ(g.slots[1].x, 100) << "the move's change comes after the step";
  }
}

TEST_F(MoveEnemiesTest, TheFrameIndexCarriesOverIntoTheNextAnimation) {
  // Five tiles let the index climb to 4, which the three-tile animation of the next move does not
  // have.
  test::SetAnimation(g, 4, {20, 21, 22, 23, 24}, 1);
  SetType(g, 1, 100, 50, {{4, 0, 0, 4}, {0, 0, 0, 1}});
  Place(1, 100, 50);
  g.slots[1].frameIndex = 1;
  std::vector<int> indexes;
  for (int f = 1; f <= 6; ++f) {
    MoveEnemies(g);
    indexes.push_back(g.slots[1].frameIndex);
  }
  // 2, 3, 4 in the five-tile cycle; in the frame the move changes, 4 mod 3 + 1 = 2 of the new one.
  EXPECT_EQ(indexes, (std::vector<int>{2, 3, 4, 2, 3, 1}));
  EXPECT_EQ(TileAt(100, 50), 1);
}

TEST_F(MoveEnemiesTest, OneLeavingIsErasedWhereItWasDrawnAndParkedNextPass) {
  SetType(g, 1, 360, 50, {{0, 6, 0, 3}});
  Place(1, 360, 50);
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, 366);
  EXPECT_EQ(TileAt(366, 50), 7);
  // 372 is past the last column in the field, 370, so this pass erases the image at 366 and draws
  // no new one.
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, 372) << "outside, but not parked yet";
  EXPECT_EQ(SetPixels(360, 40, 400, 90), 0) << "the eraser tile wiped the last image";
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
}

TEST_F(MoveEnemiesTest, LeavingPastTheTopWrapsAndCountsAsOutside) {
  SetType(g, 1, 100, 2, {{0, 0, -3, 3}});
  Place(1, 100, 2);
  MoveEnemies(g);
  // 2 - 3 wraps to 65535, which the next pass must take as outside even though the spawn check's
  // sum would call it busy.
  EXPECT_EQ(g.slots[1].y, 65535);
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
}

TEST_F(MoveEnemiesTest, AStartOutsideTheFieldIsParkedUnseen) {
  Place(1, 65526, 10);
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
  EXPECT_EQ(SetPixels(0, 0, 399, 199), 0);
}

// The content may be broken in ways the checker reports; play stays inside its tables.
TEST_F(MoveEnemiesTest, AnEnemyWhoseMovesRunOutInTheFieldLeavesPlay) {
  SetType(g, 1, 100, 50, {{2, 1, 0, 3}});
  Place(1, 100, 50);
  MoveEnemies(g);
  EXPECT_EQ(TileAt(101, 50), 7);
  // The only move ends here with the enemy still in the field, so it is erased and parked in this
  // same pass, not one later as when it flies out.
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
  EXPECT_EQ(SetPixels(0, 0, 399, 199), 0) << "its last image is erased";
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
}

TEST_F(MoveEnemiesTest, AnExplosionWithoutDefinedMovesIsErasedAndParked) {
  // MakeExplosion still turns the slot into type 5, so the next MoveEnemies meets a type past
  // typeCount with an image left on the screen.
  g.typeCount = 4;  // type 5 never defined
  Place(1, 100, 50, 1);
  MoveEnemies(g);
  ASSERT_EQ(TileAt(100, 51), 1 + 1);
  MakeExplosion(g, g.slots[1]);
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
  EXPECT_EQ(SetPixels(0, 0, 399, 199), 0);
}

TEST_F(MoveEnemiesTest, BrokenAnimationsAndSpritesDrawNothingAndReadNothingOutside) {
  test::SetAnimation(g, 4, {}, 1);  // no frames: its first sprite number shows
  g.animations[4].sprites[1] = 8;
  test::SetAnimation(g, 5, {31}, 1);  // a sprite past the bank
  test::SetAnimation(g, 6, {255, 9}, 1);
  g.animations[7].frameCount = 200;  // more frames than the table holds
  g.animations[7].sprites[20] = 12;
  g.animationCount = 7;
  struct Case {
    uint8_t animation;
    int tile;  // what shows at the new position
  } cases[] = {{4, 8}, {5, 0}, {6, 9}, {7, 12}, {8, 0}, {0, 0}, {21, 0}};
  for (const Case& c : cases) {
    // Placing the enemy afresh does not erase the last case's image, which could pass for this
    // one's tile.
    g.gfx.ClearScreen();
    SetType(g, 1, 100, 50, {{0, 0, 1, c.animation}});
    Place(1, 100, 50);
    // The index steps before drawing: 19 becomes 20, the last sprite number set for animation 7,
    // and 1 becomes 2, which skips the 255 of animation 6. The 7 lies beyond the frames of
    // animations 4 and 5 and must fall back to 1.
    g.slots[1].frameIndex = c.animation == 7 ? 19 : (c.animation == 6 ? 1 : 7);
    MoveEnemies(g);
    EXPECT_EQ(TileAt(100, 51), c.tile) << int{c.animation};
    EXPECT_EQ(g.slots[1].y, 51) << "it still flies its move";
  }
}

}  // namespace
}  // namespace kal
