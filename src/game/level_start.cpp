#include "game/level_start.h"

#include "content/level_file.h"
#include "game/status.h"
#include "platform/mouse.h"

namespace kal {

void LoadLevel(Game& g) {
  ReadLevelFile(g);
  g.gfx.ClearViewport();
  ResetPlayRecords(g);
  ShowLevel(g);
}

void ResetPlayRecords(Game& g) {
  g.shipX = kShipStartX;
  g.shipY = kShipStartY;
  SetMousePosition(g, kShipStartX, kShipStartY);
  for (Shot& shot : g.shots) shot.y = -1;
  // Parked below the field; every other field of a slot keeps its value.
  for (EnemySlot& slot : g.slots) slot.y = kParked;
  g.spawnClock = 0;
  g.schedulePosition = 0;
}

}  // namespace kal
