// A small game on the headless machine for the gameplay tests: display, mouse, keyboard handler
// and sound timer set up as at start-up, a sprite bank whose tiles can be told apart on the page,
// and content written straight into the tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/level_start.h"
#include "game/records.h"
#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"

namespace kal::test {

struct Move {
  uint8_t frames;
  int8_t dx, dy;
  uint8_t animation;
};

inline std::vector<uint8_t> Image(int w, int h, uint8_t fill) {
  std::vector<uint8_t> img(4 + static_cast<std::size_t>(w * h), fill);
  img[0] = static_cast<uint8_t>(w);
  img[1] = 0;
  img[2] = static_cast<uint8_t>(h);
  img[3] = 0;
  return img;
}

// Tile n (1..30) is solid but for its top row, which has only column n - 1 set; tile 14, the
// eraser, is blank. The ship (image 0) is solid.
inline void MakeSprites(Game& g) {
  g.sprites.images[0] = Image(38, 40, 1);
  for (int n = 1; n <= 30; ++n) {
    std::vector<uint8_t> img = Image(30, 30, n == kEraserSprite ? 0 : 1);
    if (n != kEraserSprite) {
      for (int c = 0; c < 30; ++c) img[4 + static_cast<std::size_t>(c)] = c == n - 1 ? 1 : 0;
    }
    g.sprites.images[static_cast<std::size_t>(n)] = img;
  }
}

inline void SetAnimation(Game& g, uint8_t n, std::initializer_list<uint8_t> sprites, uint8_t points) {
  Animation& a = g.animations[n];
  a.frameCount = static_cast<uint8_t>(sprites.size());
  a.points = points;
  std::size_t i = 1;
  for (uint8_t s : sprites) a.sprites[i++] = s;
  if (n > g.animationCount) g.animationCount = n;
}

inline void SetType(Game& g, uint8_t n, uint16_t x, uint16_t y, std::initializer_list<Move> moves) {
  EnemyType& t = g.types[n];
  t.startX = x;
  t.startY = y;
  t.moveCount = static_cast<uint8_t>(moves.size());
  std::size_t j = 1;
  for (const Move& m : moves) {
    t.frames[j] = m.frames;
    t.dx[j] = m.dx;
    t.dy[j] = m.dy;
    t.animation[j] = m.animation;
    ++j;
  }
  if (n > g.typeCount) g.typeCount = n;
}

class PlayTest : public ::testing::Test {
 protected:
  explicit PlayTest(MachineOptions options = {}) : m(options), g(m) {
    InitDisplay(g);
    g.gfx.ClearScreen();
    InstallKeyboardHandler(g);
    InstallSoundTimer(g);
    InitMouse(g);
    MakeSprites(g);
    // Animation 1 cycles three tiles worth 5, animation 2 is the explosion worth nothing,
    // animation 3 is one tile worth 20.
    SetAnimation(g, 1, {1, 2, 3}, 5);
    SetAnimation(g, 2, {10, 11}, 0);
    SetAnimation(g, 3, {7}, 20);
    for (uint8_t t = 1; t <= 4; ++t) SetType(g, t, 100, 0, {{0, 0, 1, 1}});
    SetType(g, kExplosionType, 0, 0, {{4, 0, 0, 2}, {0, 0, 127, 2}});
    ResetField();
    g.sound.soundCurrent = 1;  // idle, so every effect asked for is heard
    g.sound.soundStep = 1;
  }

  // What a level start leaves, without a level file.
  void ResetField() { ResetPlayRecords(g); }

  void Place(std::size_t slot, uint16_t x, uint16_t y, uint8_t type = 1, uint8_t move = 1) {
    EnemySlot& s = g.slots[slot];
    s.x = x;
    s.y = y;
    s.type = type;
    s.moveIndex = move;
    s.moveTimer = g.types[type].frames[move];
    s.frameIndex = 1;
  }

  // A pixel of the shown page in field coordinates.
  int Pixel(int x, int y) const {
    return g.gfx.PagePixel(g.gfx.ShownPage(), g.gfx.ViewportX() + x, g.gfx.ViewportY() + y);
  }
  int SetPixels(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += Pixel(x, y);
    return n;
  }
  // The tile shown with its corner at (x, y): its number, 0 when the square is blank, -1 otherwise.
  int TileAt(int x, int y) const {
    if (SetPixels(x, y, x + 29, y + 29) == 0) return 0;
    if (SetPixels(x, y + 1, x + 29, y + 29) != 29 * 30) return -1;
    int found = -1;
    for (int c = 0; c < 30; ++c) {
      if (Pixel(x + c, y) == 0) continue;
      if (found != -1) return -1;
      found = c + 1;
    }
    return found;
  }

  HeadlessMachine m;
  Game g;
};

}  // namespace kal::test
