#include "game/records.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
bool InField(uint16_t, uint16_t) { return false; }
void MakeExplosion(Game&, EnemySlot&) {}

}  // namespace kal
