// The ship follows the mouse (at most 10 pixels a frame on each axis) and the cursor keys (6 across,
// 3 down), stays inside the field by dropping a whole step that would cross an edge, fires from
// the first free shot, and is drawn over itself each frame.
#include "game/player.h"

#include "game/records.h"
#include "platform/mouse.h"
#include "platform/sound.h"

namespace kal {

namespace {

constexpr int kMouseStep = 10;
constexpr int kKeyStepX = 6;
constexpr int kKeyStepY = 3;

struct KeyStep {
  uint8_t KeyState::*key;
  int dx, dy;  // 0: the key leaves that axis alone
};

constexpr KeyStep kKeySteps[] = {
    {&KeyState::keyLeft, -kKeyStepX, 0},        {&KeyState::keyRight, kKeyStepX, 0},
    {&KeyState::keyUp, 0, -kKeyStepY},          {&KeyState::keyDown, 0, kKeyStepY},
    {&KeyState::keyPgDn, kKeyStepX, kKeyStepY}, {&KeyState::keyPgUp, kKeyStepX, -kKeyStepY},
    {&KeyState::keyEnd, -kKeyStepX, kKeyStepY}, {&KeyState::keyHome, -kKeyStepX, -kKeyStepY},
};

uint16_t Step(uint16_t from, int by) {
  // 16-bit sums: a step below 0 wraps far past the edge, and the bound test refuses it.
  return static_cast<uint16_t>(from + by);
}

uint16_t LimitMouseStep(uint16_t value, uint16_t old) {
  // Signed limits: below 10 there is no lower limit, the mouse never reading negative.
  int v = value;
  if (v > old + kMouseStep) v = old + kMouseStep;
  if (v < old - kMouseStep) v = old - kMouseStep;
  return static_cast<uint16_t>(v);
}

}  // namespace

void MovePlayer(Game& g) {
  const uint16_t oldX = g.shipX;
  const uint16_t oldY = g.shipY;
  ReadMousePosition(g, g.shipX, g.shipY);
  g.shipX = LimitMouseStep(g.shipX, oldX);
  g.shipY = LimitMouseStep(g.shipY, oldY);

  // Keys step from the old position, not the mouse's; a later row overrides an earlier one.
  const KeyState& k = g.keys;
  for (const KeyStep& row : kKeySteps) {
    if (!(k.*row.key)) continue;
    if (row.dx != 0) g.shipX = Step(oldX, row.dx);
    if (row.dy != 0) g.shipY = Step(oldY, row.dy);
  }

  // The field's bounds, unsigned, so a step below 0 is out too; a step that would cross an edge
  // is dropped whole on its axis.
  if (g.shipX > kFieldMaxX || (k.keyLeft && k.keyRight)) g.shipX = oldX;
  if (g.shipY > kFieldMaxY || (k.keyUp && k.keyDown)) g.shipY = oldY;

  // The pointer is pulled onto the ship: next frame's reading is the ship plus one frame's motion.
  SetMousePosition(g, g.shipX, g.shipY);

  // Space and the left button are one trigger, released at least one frame between shots.
  if (!MouseLeftButton(g) && !k.keySpace) g.fireReady = true;
  const bool leftDown = MouseLeftButton(g);
  if ((leftDown || k.keySpace) && g.fireReady) {
    for (Shot& shot : g.shots) {
      if (shot.y >= 0) continue;
      StartSoundEffect(g, kShotEffect);
      shot.y = static_cast<int16_t>(g.shipY + 4);
      shot.x = static_cast<int16_t>(g.shipX + 20);
      g.fireReady = false;
      break;
    }
  }

  g.gfx.DrawImage(g.shipX, g.shipY, SpriteImage(g, 0), kCopyMode);
}

}  // namespace kal
