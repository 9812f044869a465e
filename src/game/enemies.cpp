// Enemies enter one per spawn tick from the level's schedule and fly their type's scripted moves,
// one step a frame, animated; one that leaves the field is wiped with the eraser tile and parked.
#include "game/enemies.h"

#include "content/level_file.h"
#include "game/enemy_step.h"
#include "game/records.h"
#include "game/status.h"
#include "platform/sound.h"

namespace kal {

namespace {

constexpr uint16_t kSpawnInterval = 20;  // a tick on the 21st frame, then every 21st
constexpr uint16_t kWarningTicks = 25;

bool SlotFree(const EnemySlot& s) {
  // Sums modulo 65536, as the original had: a slot just past 0 (up to 30 pixels) still counts as
  // busy until MoveEnemies parks it.
  return static_cast<uint16_t>(s.x + 30) > 400 || static_cast<uint16_t>(s.y + 30) > 200;
}

void TakeOutOfPlay(Game& g, EnemySlot& s, uint16_t drawnX, uint16_t drawnY) {
  g.gfx.DrawImage(drawnX, drawnY, SpriteImage(g, kEraserSprite), kCopyMode);
  s.x = kParked;
}

}  // namespace

void SpawnEnemies(Game& g) {
  ++g.spawnClock;
  if (g.spawnClock <= kSpawnInterval) return;

  // 16-bit difference: a schedule shorter than 25 wraps far up and is never warned of.
  const uint16_t warnAfter = static_cast<uint16_t>(g.schedule.length - kWarningTicks);
  if (g.schedulePosition > warnAfter) {
    StartSoundEffect(g, kWarningEffect);
    // A running banner is left alone; the warning waits for an idle line.
    if (g.state.bannerTimer == 0) {
      RaiseBanner(g, "TARGET NEAR!");
    }
  }

  g.spawnClock = 0;
  ++g.schedulePosition;
  const uint8_t entry = ScheduleEntry(g, g.schedulePosition);
  if (entry == 0) return;
  // A type the data never defined, or gave no moves, has nothing to fly: its tick passes with
  // nothing placed.
  if (GivenMoves(g, entry) == 0) return;

  for (EnemySlot& s : g.slots) {
    if (!SlotFree(s)) continue;
    const EnemyType& t = g.types[entry];
    s.x = t.startX;
    s.y = t.startY;
    s.type = entry;
    s.moveIndex = 1;
    s.moveTimer = t.frames[1];
    // The frame index stays as the slot's previous enemy left it.
    return;
  }
  // All ten slots busy: this enemy never enters.
}

void MoveEnemies(Game& g) {
  for (EnemySlot& s : g.slots) {
    const uint16_t oldX = s.x;
    const uint16_t oldY = s.y;
    switch (StepFlight(FlightType(g, s.type), s)) {
      case FlightStep::kOutOfField:
        s.x = kParked;
        continue;
      // An enemy whose given moves have run out while it is still in the field leaves play here
      // rather than flying moves the data never filled.
      case FlightStep::kMovesRanOut:
      case FlightStep::kLastMoved:
        TakeOutOfPlay(g, s, oldX, oldY);
        continue;
      case FlightStep::kMoved:
        break;
    }

    const Animation* a = MoveAnimation(g, s.type, s.moveIndex);
    // The cycle carries on from the old index, modulo the new animation's frame count.
    if (a != nullptr) s.frameIndex = static_cast<uint8_t>(s.frameIndex % CycleLength(*a) + 1);

    if (!InField(s.x, s.y)) {
      // Wiped where it was drawn last frame; parked at the next pass.
      g.gfx.DrawImage(oldX, oldY, SpriteImage(g, kEraserSprite), kCopyMode);
    } else if (a != nullptr) {
      g.gfx.DrawImage(s.x, s.y, SpriteImage(g, a->sprites[s.frameIndex]), kCopyMode);
    }
  }
}

}  // namespace kal
