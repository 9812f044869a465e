/*
 * Checks how MoveShots steps shots, finds hits, scores them, grants bonus lives and praise, and
 * redraws the lines. Tests put enemies straight into slots and aim with Fire, which allows for the
 * 10 pixels a shot climbs before it is tested, then read back slots, score, banner and effect. A
 * hit sets the shot's y to -1, which frees it, and turns the slot into an explosion that later
 * shots pass through. Parking is left to MoveEnemies, so the last test calls both in turn.
 */
#include "game/shots.h"

#include <gtest/gtest.h>

#include "game/enemies.h"
#include "game/play_fixture.h"
#include "shell/game_flow.h"

namespace kal {
namespace {

using test::SetType;

class ShotsTest : public test::PlayTest {
 protected:
  // With the score at 0 and the next bonus at 250, a single hit worth 5 sets off neither bonus nor
  // praise unless a test changes these values.
  ShotsTest() {
    g.state.score = 0;
    g.state.lives = 5;
    g.state.nextBonus = 250;
    g.state.praiseIndex = 1;
  }
  // A shot whose test point lands on (x, y) after this frame's step.
  void Fire(std::size_t n, int16_t x, int16_t y) {
    g.shots[n].x = x;
    g.shots[n].y = static_cast<int16_t>(y + 10);
  }
};

TEST_F(ShotsTest, HitBoundsAreStrictAndOnlyTheLowerEndIsTested) {
  // For a 30-pixel tile at 100 across, x hits from 101 to 129. The far edge is a 16-bit sum: for a
  // slot at 65530 it wraps to 24, and x 10 is still not beyond the near edge. With the lower end
  // at 85 the tip is at 65, inside the tile, and the shot still misses.
  struct Case {
    const char* what;
    uint16_t sx, sy;  // the slot
    uint8_t type;
    int16_t x, y;  // the shot's test point after its step
    bool hit;
  } cases[] = {
      {"inside", 100, 50, 1, 115, 65, true},
      {"on the left edge", 100, 50, 1, 100, 65, false},
      {"one in from the left", 100, 50, 1, 101, 65, true},
      {"one in from the right", 100, 50, 1, 129, 65, true},
      {"on the right edge", 100, 50, 1, 130, 65, false},
      {"on the top edge", 100, 50, 1, 115, 50, false},
      {"one in from the top", 100, 50, 1, 115, 51, true},
      {"one in from the bottom", 100, 50, 1, 115, 79, true},
      {"on the bottom edge", 100, 50, 1, 115, 80, false},
      {"the line's tip inside, its lower end below", 100, 50, 1, 115, 85, false},
      {"an explosion", 100, 50, kExplosionType, 115, 65, false},
      {"parked across", kParked, 50, 1, 115, 65, false},
      {"parked down", 100, kParked, 1, 115, 65, false},
      {"a slot just past 0 across, its far edge wrapped", 65530, 50, 1, 10, 65, false},
      {"just past the right edge, not yet parked", 380, 50, 1, 390, 65, true},
      {"a step that takes the shot above 0", 100, 0, 1, 115, -5, false},
  };
  for (const auto& c : cases) {
    ResetField();
    Place(3, c.sx, c.sy, c.type);
    Fire(1, c.x, c.y);
    MoveShots(g);
    // The explosion case starts with the very type a hit leaves, so the type alone would read as a
    // hit.
    EXPECT_EQ(g.slots[3].type == kExplosionType && c.type != kExplosionType, c.hit) << c.what;
    EXPECT_EQ(g.shots[1].y, c.hit ? -1 : c.y) << c.what;
  }
}

TEST_F(ShotsTest, OneHitPerShotAndPerEnemy) {
  // Slot 2 is filled first, so it is the slot number that decides and not the order of placing.
  // Slot 1 spans 110 to 140 across and slot 2 100 to 130: x 115 is inside both, 135 in slot 1
  // alone.
  Place(2, 100, 50);
  Place(1, 110, 55);  // overlaps slot 2
  Fire(1, 115, 65);   // inside both: the lower number is hit
  Fire(2, 135, 65);   // inside slot 1 only, now an explosion: passes through
  MoveShots(g);
  EXPECT_EQ(g.slots[1].type, kExplosionType);
  EXPECT_EQ(g.slots[2].type, 1);
  EXPECT_EQ(g.shots[1].y, -1);
  EXPECT_EQ(g.shots[2].y, 65);
  EXPECT_EQ(g.state.score, 5);
  MoveShots(g);
  EXPECT_EQ(g.shots[2].y, 55) << "and in later frames";
  EXPECT_EQ(g.state.score, 5);
}

TEST_F(ShotsTest, AHitExplodesTheEnemyWhereItStandsAndScoresItsCurrentAnimation) {
  SetType(g, 1, 100, 50, {{3, 0, 0, 1}, {0, 0, 0, 3}});
  Place(1, 100, 50);
  g.slots[1].moveIndex = 2;  // now showing animation 3, worth 20
  g.slots[1].frameIndex = 1;
  Fire(1, 115, 65);
  MoveShots(g);
  const EnemySlot& s = g.slots[1];
  EXPECT_EQ(g.state.score, 20);
  // The position is kept and the rest restarts: type 5 is the explosion, in its first move, whose
  // 4 frames load the timer, at its first sprite.
  EXPECT_EQ((std::array<int, 6>{s.x, s.y, s.type, s.moveIndex, s.moveTimer, s.frameIndex}),
            (std::array<int, 6>{100, 50, 5, 1, 4, 1}));
  EXPECT_EQ(g.sound.soundCurrent, 3);
  // A hit worth nothing still explodes and sounds.
  Place(2, 200, 50);
  test::SetAnimation(g, 1, {1}, 0);
  // Back to idle, or the 3 left by the first hit would satisfy the check below.
  g.sound.soundCurrent = 1;
  Fire(2, 215, 65);
  MoveShots(g);
  EXPECT_EQ(g.slots[2].type, kExplosionType);
  EXPECT_EQ(g.sound.soundCurrent, 3);
  EXPECT_EQ(g.state.score, 20);
}

TEST_F(ShotsTest, BonusLivesAndPraiseComeOnHitsWithTheirBannersAndEffects) {
  // The points are added before the marks are compared, and equality is enough: 245 + 5 meets 250.
  // Effect 3 belongs to a plain hit, 4 to praise and 2 to a bonus life. Score and lives stop at
  // 65535 and 127, the tops of their types, instead of wrapping.
  struct Case {
    const char* what;
    uint16_t score, nextBonus;
    uint8_t praiseIndex;
    int8_t lives;
    // after one hit worth 5
    uint16_t toScore, toNextBonus;
    uint8_t toPraise;
    int8_t toLives;
    const char* banner;  // "" : none set
    uint8_t effect;
  } cases[] = {
      {"a plain hit", 10, 250, 2, 5, 15, 250, 2, 5, "", 3},
      {"the bonus mark reached", 245, 250, 3, 5, 250, 500, 3, 6, "BONUS-LIVE!", 2},
      {"a praise threshold reached", 95, 250, 1, 5, 100, 250, 2, 5, "Well done!", 4},
      {"both: the praise shows, the bonus effect plays", 245, 250, 1, 5, 250, 500, 2, 6, "Well done!", 2},
      {"far past the mark: one life, the mark up by 250", 600, 250, 4, 5, 605, 500, 4, 6, "BONUS-LIVE!", 2},
      {"past two thresholds: the lower shows", 1100, 1250, 4, 5, 1105, 1250, 5, 5, "Weiter so, Commander", 4},
      {"after the sixth, no more praise", 65520, 65530, 7, 5, 65525, 65530, 7, 5, "", 3},
      {"the score stops at its top", 65533, 250, 7, 5, 65535, 500, 7, 6, "BONUS-LIVE!", 2},
      {"lives stop at their top", 300, 250, 3, 127, 305, 500, 3, 127, "BONUS-LIVE!", 2},
      {"the last praise", 65498, 0, 6, 5, 65503, 250, 7, 6, "IDONTBELIEF", 2},
  };
  for (const auto& c : cases) {
    ResetField();
    g.state.score = c.score;
    g.state.nextBonus = c.nextBonus;
    g.state.praiseIndex = c.praiseIndex;
    g.state.lives = c.lives;
    g.state.bannerText = "";
    g.state.bannerTimer = 0;
    g.sound.soundCurrent = 1;
    Place(1, 100, 50);
    Fire(1, 115, 65);
    MoveShots(g);
    EXPECT_EQ(g.state.score, c.toScore) << c.what;
    EXPECT_EQ(g.state.nextBonus, c.toNextBonus) << c.what;
    EXPECT_EQ(g.state.praiseIndex, c.toPraise) << c.what;
    EXPECT_EQ(g.state.lives, c.toLives) << c.what;
    EXPECT_EQ(g.state.bannerText.view(), c.banner) << c.what;
    EXPECT_EQ(g.state.bannerTimer, *c.banner ? 80 : 0) << c.what;
    EXPECT_EQ(g.sound.soundCurrent, c.effect) << c.what;
  }
}

TEST_F(ShotsTest, OneHitFarPastTheMarkGivesALifeAtEachFollowingHit) {
  // The mark starts at 250 and rises by 250 with each of four hits, to 1250, while the score only
  // reaches 1020. The fifth hit makes 1025, below the mark, and gives no life.
  g.state.score = 1000;
  int lives = g.state.lives;
  for (int hit = 1; hit <= 4; ++hit) {
    Place(1, 100, 50);
    Fire(1, 115, 65);
    MoveShots(g);
    EXPECT_EQ(g.state.lives, ++lives) << hit;
  }
  EXPECT_EQ(g.state.nextBonus, 1250);
  Place(1, 100, 50);
  Fire(1, 115, 65);
  MoveShots(g);
  EXPECT_EQ(g.state.lives, lives) << "the mark is above the score again";
}

TEST_F(ShotsTest, TheLineIsErasedAndDrawnTenPixelsHigher) {
  g.shots[1] = {50, 150};
  g.gfx.SetColour(1);
  // This is the line the frame before would have left, from the shot's y to 20 above it. The new
  // one covers 120 to 140 and shares 130 to 140 with it, so erasing has to come before drawing.
  g.gfx.DrawLine(50, 150, 50, 130);
  MoveShots(g);
  EXPECT_EQ(g.shots[1].y, 140);
  EXPECT_EQ(SetPixels(50, 120, 50, 140), 21);
  EXPECT_EQ(SetPixels(50, 141, 50, 150), 0);
  // A shot near the top is drawn partly off the screen, then free.
  g.shots[1] = {60, 5};
  MoveShots(g);
  EXPECT_EQ(g.shots[1].y, -5);
  MoveShots(g);
  // A negative y such as -5 marks a free shot just as the -1 of a hit does.
  EXPECT_EQ(g.shots[1].y, -5) << "free: left alone";
}

TEST_F(ShotsTest, AnEnemyErasedThisFrameCanStillBeHitAndIsParkedUnseen) {
  SetType(g, 1, 366, 50, {{0, 6, 0, 1}});
  Place(1, 366, 50);
  MoveEnemies(g);  // to 372: erased, not yet parked
  // The enemy now spans 372 to 402 across, so x 380 is inside it although its tile is off the
  // page.
  Fire(1, 380, 65);
  MoveShots(g);
  EXPECT_EQ(g.state.score, 5);
  EXPECT_EQ(g.slots[1].type, kExplosionType);
  MoveEnemies(g);
  EXPECT_EQ(g.slots[1].x, kParked);
  EXPECT_EQ(SetPixels(360, 40, 399, 90), 0) << "the explosion is never shown";
}

}  // namespace
}  // namespace kal
