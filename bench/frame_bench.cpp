// One whole frame of play at its busiest: fifty stars, ten enemies flying and cycling their tiles,
// five shots rising, the ship under the mouse and keys, a banner being drawn.
#include <benchmark/benchmark.h>

#include "game/collision.h"
#include "game/enemies.h"
#include "game/play_level.h"
#include "game/player.h"
#include "game/records.h"
#include "game/shots.h"
#include "game/status.h"
#include "gfx/display.h"
#include "gfx/starfield.h"
#include "machine/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"

namespace kal {
namespace {

std::vector<uint8_t> Tile(int w, int h, int seed) {
  std::vector<uint8_t> img(4 + static_cast<std::size_t>(w * h));
  img[0] = static_cast<uint8_t>(w);
  img[2] = static_cast<uint8_t>(h);
  for (std::size_t i = 4; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 7 + seed) % 3 == 0);
  return img;
}

struct BusyField {
  HeadlessMachine m;
  Game g{m};
  Table1<EnemySlot, 10> slots;
  Table1<Shot, 5> shots;

  BusyField() {
    InitDisplay(g);
    InstallKeyboardHandler(g);
    InstallSoundTimer(g);
    InitMouse(g);
    InitStars(g);
    g.gfx.ClearScreen();
    g.sprites.images[0] = Tile(38, 40, 0);
    for (int n = 1; n <= 30; ++n) g.sprites.images[static_cast<std::size_t>(n)] = Tile(30, 30, n);
    Animation& a = g.animations[1];
    a.frameCount = 4;
    for (uint8_t i = 1; i <= 4; ++i) a.sprites[i] = i;
    a.points = 5;
    g.animationCount = 1;
    // Each frame starts from the same busy field, so a step down and right keeps every enemy inside.
    for (uint8_t t = 1; t <= 5; ++t) {
      EnemyType& e = g.types[t];
      e.moveCount = 6;
      for (uint8_t j = 1; j <= 6; ++j) {
        e.frames[j] = 0;
        e.dx[j] = 1;
        e.dy[j] = 1;
        e.animation[j] = 1;
      }
    }
    g.typeCount = 5;
    g.schedule.length = 200;
    for (std::size_t i = 1; i <= 200; ++i) g.schedule.entries[i] = 0;
    for (std::size_t i = 1; i <= 10; ++i) {
      EnemySlot& s = slots[i];
      s.x = static_cast<uint16_t>(10 + 36 * (i - 1));
      s.y = 20;
      s.type = 1;
      s.moveIndex = 1;
      s.moveTimer = 0;
      s.frameIndex = 1;
    }
    // Shots in the columns between the enemies, high enough never to reach the row of tiles.
    for (std::size_t i = 1; i <= 5; ++i) shots[i] = {static_cast<int16_t>(43 + 72 * (i - 1)), 190};
    g.shipX = kShipStartX;
    g.shipY = kShipStartY;
    SetMousePosition(g, kShipStartX, kShipStartY);
    g.keys.keyRight = 1;  // the ship moving
    g.state.bannerText = "Excellent! Your status is 'Elite'.";
  }

  // Back to the busy field before each frame: the shots stay in flight, the banner keeps drawing.
  void Rearm() {
    g.slots = slots;
    g.shots = shots;
    g.state.bannerTimer = 50;
    g.spawnClock = 0;
    g.schedulePosition = 0;
    g.shipX = kShipStartX;
  }

  void Frame() { PlayFrame(g); }
};

// The game's own work in a frame; the machine's end of frame (show and wait) is not counted.
void BM_PlayFrame(benchmark::State& state) {
  BusyField f;
  for (auto _ : state) {
    f.Rearm();
    f.Frame();
    benchmark::DoNotOptimize(f.g.slots);
  }
  // What the last frame had on the field, to show the frame was as busy as claimed.
  int enemies = 0, shots = 0;
  for (const EnemySlot& s : f.g.slots) enemies += InField(s.x, s.y) && s.type != kExplosionType;
  for (const Shot& s : f.g.shots) shots += s.y >= 0;
  state.counters["enemies"] = enemies;
  state.counters["shots"] = shots;
  state.counters["banner"] = f.g.state.bannerTimer;
}
BENCHMARK(BM_PlayFrame);

}  // namespace
}  // namespace kal
