// The start of a level: its file read, the field cleared, ship, shots, enemy slots and spawn
// counters reset, the level number shown.
#pragma once

#include "state/game.h"

namespace kal {

void LoadLevel(Game& g);

}  // namespace kal
