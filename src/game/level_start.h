// The start of a level: its file read, the field cleared, ship, shots, enemy slots and spawn
// counters reset, the level number shown.
#pragma once

#include "state/game.h"

namespace kal {

void LoadLevel(Game& g);
// The level start's resets: the ship (and the mouse) at its start, every shot free, every enemy
// slot parked, the spawn counters at 0.
void ResetPlayRecords(Game& g);

}  // namespace kal
