/*
 * Checks CheckPlayerCollision by putting enemies at exact offsets from the ship and reading back
 * the lives, the slot and the current sound. Each table case starts from a reset field with one
 * enemy; the second test puts two on the ship and runs the check twice. A hit is expected to take
 * one life and turn the enemy's slot into an explosion.
 */
#include "game/collision.h"

#include <gtest/gtest.h>

#include "game/play_fixture.h"

namespace kal {
namespace {

class CollisionTest : public test::PlayTest {
 protected:
  CollisionTest() { g.state.lives = 5; }
};

// An enemy touches when it lies from 11 before to 29 past the ship's position on both axes: 189
// touches a ship at 200, 188 does not.
TEST_F(CollisionTest, TouchingIsStrictAndWrappedOrParkedSlotsNeverTouch) {
  struct Case {
    const char* what;
    uint16_t shipX, shipY, x, y;
    uint8_t type;
    bool touch;
  } cases[] = {
      {"on the ship", 200, 140, 200, 140, 1, true},
      {"29 to the right", 200, 140, 229, 140, 1, true},
      {"30 to the right", 200, 140, 230, 140, 1, false},
      {"11 to the left", 200, 140, 189, 140, 1, true},
      {"12 to the left", 200, 140, 188, 140, 1, false},
      {"29 below", 200, 100, 200, 129, 1, true},
      {"30 below", 200, 100, 200, 130, 1, false},
      {"11 above", 200, 140, 200, 129, 1, true},
      {"12 above", 200, 140, 200, 128, 1, false},
      {"an explosion", 200, 140, 200, 140, kExplosionType, false},
      {"parked across", 200, 140, kParked, 140, 1, false},
      {"parked down", 200, 140, 200, kParked, 1, false},
      {"wrapped past the left edge", 0, 140, 65530, 140, 1, false},
      {"wrapped past the top", 200, 0, 200, 65534, 1, false},
      {"just past the right edge, beside a ship at the edge", 370, 140, 380, 140, 1, true},
  };
  for (const auto& c : cases) {
    ResetField();
    g.state.lives = 5;
    g.shipX = c.shipX;
    g.shipY = c.shipY;
    Place(4, c.x, c.y, c.type);
    g.sound.soundCurrent = 1;
    CheckPlayerCollision(g);
    EXPECT_EQ(g.state.lives, c.touch ? 4 : 5) << c.what;
    // The explosion case holds kExplosionType from the start, so the slot's type alone would pass
    // for a hit.
    EXPECT_EQ(g.slots[4].type == kExplosionType && c.type != kExplosionType, c.touch) << c.what;
    EXPECT_EQ(g.sound.soundCurrent, c.touch ? 3 : 1) << c.what;
    EXPECT_EQ(g.slots[4].x, c.x) << c.what << ": the explosion starts where the enemy was";
  }
}

TEST_F(CollisionTest, EveryTouchingEnemyCostsALifeOnceAndLivesMayFallBelowZero) {
  g.state.lives = 1;
  Place(2, 200, 140);
  Place(7, 210, 150);
  CheckPlayerCollision(g);
  EXPECT_EQ(g.state.lives, -1);
  const EnemySlot& s = g.slots[7];
  EXPECT_EQ((std::array<int, 4>{s.type, s.moveIndex, s.moveTimer, s.frameIndex}),
            (std::array<int, 4>{5, 1, 4, 1}));
  CheckPlayerCollision(g);
  EXPECT_EQ(g.state.lives, -1) << "explosions pass over the ship";
}

}  // namespace
}  // namespace kal
