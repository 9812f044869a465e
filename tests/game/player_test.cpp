/*
 * Checks single frames of MovePlayer: the ship's step from mouse and keys, its drawing, and the
 * firing of shots. A test sets up what the previous frame would leave, with the pointer on the
 * ship, gives the frame's motion and key flags, calls MovePlayer and reads the records back.
 * MovePlayer does not move shots in flight, so a fired one keeps its starting height and its place
 * stays taken until a test frees it.
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include <string>

#include "game/play_fixture.h"

namespace kal {
namespace {

class PlayerTest : public test::PlayTest {
 protected:
  // Ship and pointer at (x, y), as the previous frame left them.
  void At(uint16_t x, uint16_t y) {
    g.shipX = x;
    g.shipY = y;
    SetMousePosition(g, x, y);
  }
  void Hold(std::string_view keys) {
    // The flags are written directly, without the keyboard handler. The whole state is cleared
    // first, so Hold("") lets go of the keys of the frame before; the mouse button is not touched.
    g.keys = {};
    KeyState& k = g.keys;
    const std::pair<std::string_view, uint8_t*> names[] = {
        {"Left", &k.keyLeft}, {"Right", &k.keyRight}, {"Up", &k.keyUp},
        {"Down", &k.keyDown}, {"PgDn", &k.keyPgDn},   {"PgUp", &k.keyPgUp},
        {"End", &k.keyEnd},   {"Home", &k.keyHome},   {"Space", &k.keySpace}};
    for (const auto& [name, flag] : names)
      if (keys.find(name) != std::string_view::npos) *flag = 1;
  }
};

struct ShipCase {
  const char* what;
  uint16_t x, y;     // where the ship was
  int mdx, mdy;      // the mouse's motion this frame
  const char* keys;  // held
  uint16_t toX, toY;
};

TEST_F(PlayerTest, MouseAndKeysMoveTheShipByTheirRules) {
  // A key steps 6 across or 3 down, the mouse at most 10 on either axis. An axis whose new value
  // falls outside the field keeps its old one: from 368 a key would reach 374, past the edge at
  // 370, so x stays 368. Below 0 the 16-bit value wraps, 4 - 6 giving 65534, and is refused too.
  const ShipCase cases[] = {
      {"still mouse, no key", 100, 100, 0, 0, "", 100, 100},
      {"the mouse moves up to 10 a frame", 100, 100, 7, -9, "", 107, 91},
      {"and no further", 100, 100, 25, -40, "", 110, 90},
      {"below 10 there is no lower limit", 4, 6, -30, -30, "", 0, 0},
      {"Left", 100, 100, 0, 0, "Left", 94, 100},
      {"Down", 100, 100, 0, 0, "Down", 100, 103},
      {"a key overrides the mouse on its own axis only", 100, 100, 5, 5, "Right", 106, 105},
      {"keys step from the old position", 100, 100, -8, 8, "Up", 92, 97},
      {"Left and Up: a diagonal like Home", 100, 100, 0, 0, "Left Up", 94, 97},
      {"Home after PgDn wins", 100, 100, 0, 0, "PgDn Home", 94, 97},
      {"PgUp overrides Left", 100, 100, 0, 0, "Left PgUp", 106, 97},
      {"End", 100, 100, 0, 0, "End", 94, 103},
      {"Left and Right together hold x, y follows the mouse", 100, 100, 9, 4, "Left Right", 100, 104},
      {"Up and Down together hold y", 100, 100, 9, 4, "Up Down", 109, 100},
      {"a step past the right edge is dropped whole", 368, 100, 0, 0, "Right", 368, 100},
      {"the mouse may reach the edge", 368, 100, 2, 0, "", 370, 100},
      {"but not cross it", 365, 100, 8, 0, "", 365, 100},
      {"a key step below 0 wraps and is refused", 4, 100, 0, 0, "Left", 4, 100},
      {"the mouse can still bring it to 0", 4, 100, -4, 0, "", 0, 100},
      {"the bottom edge", 169, 168, 0, 0, "Down", 169, 168},
      {"the top edge", 100, 2, 0, 0, "Up", 100, 2},
      {"a refused axis leaves the other moving", 368, 100, 0, 0, "PgUp", 368, 97},
      {"PgDn", 200, 140, 0, 0, "PgDn", 206, 143},
  };
  for (const ShipCase& c : cases) {
    At(c.x, c.y);
    m.HostMouseMotion(c.mdx, c.mdy);
    Hold(c.keys);
    MovePlayer(g);
    EXPECT_EQ(g.shipX, c.toX) << c.what;
    EXPECT_EQ(g.shipY, c.toY) << c.what;
    uint16_t px = 0, py = 0;
    // Motion beyond the limit is lost, not carried over: after 25 across from 100, ship and
    // pointer are both at 110.
    ReadMousePosition(g, px, py);
    EXPECT_EQ(px, c.toX) << c.what << ": the pointer is pulled onto the ship";
    EXPECT_EQ(py, c.toY) << c.what;
  }
}

TEST_F(PlayerTest, TheShipIsDrawnEachFrameWithoutErasingTheLastImage) {
  At(100, 100);
  Hold("Right");
  MovePlayer(g);
  EXPECT_EQ(SetPixels(106, 100, 143, 139), 38 * 40);
  EXPECT_EQ(Pixel(100, 100), 0) << "blank before the first frame";
  // This step puts the ship at 112, so columns 106 to 111 of the old image are left uncovered.
  MovePlayer(g);
  EXPECT_EQ(Pixel(106, 100), 1) << "the old image stays where the new one misses it";
}

TEST_F(PlayerTest, OneShotPerPullOfTheTriggerFromTheFirstFreeShot) {
  At(200, 140);
  g.fireReady = false;
  g.shots[1].y = 50;  // in flight
  Hold("Space");
  MovePlayer(g);
  EXPECT_EQ(g.shots[2].y, -1) << "held since before: not ready";
  Hold("");
  MovePlayer(g);
  EXPECT_TRUE(g.fireReady);
  Hold("Space");
  MovePlayer(g);
  EXPECT_EQ(g.shots[2].x, 220);
  EXPECT_EQ(g.shots[2].y, 144);
  EXPECT_FALSE(g.fireReady);
  EXPECT_EQ(g.sound.soundCurrent, 5);
  // Space still held, and now the button too: one trigger, nothing more.
  m.HostMouseButton(0, true);
  MovePlayer(g);
  // Space is up but the button still holds the trigger, so this frame does not make the ship ready
  // again.
  Hold("");
  MovePlayer(g);
  EXPECT_EQ(g.shots[3].y, -1);
  // The button alone, after a frame released.
  m.HostMouseButton(0, false);
  MovePlayer(g);
  m.HostMouseButton(0, true);
  MovePlayer(g);
  EXPECT_EQ(g.shots[3].y, 144);
}

TEST_F(PlayerTest, WithFiveShotsInFlightTheHeldTriggerFiresWhenOneComesFree) {
  At(200, 140);
  for (Shot& s : g.shots) s.y = 30;
  g.fireReady = true;
  g.sound.soundCurrent = 1;
  Hold("Space");
  // With no shot free the pull is not used up: fireReady stays true and no effect starts, so the
  // same held trigger fires once shot 4 is freed below.
  MovePlayer(g);
  EXPECT_TRUE(g.fireReady);
  EXPECT_EQ(g.sound.soundCurrent, 1);
  g.shots[4].y = -1;
  MovePlayer(g);
  EXPECT_EQ(g.shots[4].y, 144);
  EXPECT_FALSE(g.fireReady);
}

}  // namespace
}  // namespace kal
