#include "game/enemies.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void SpawnEnemies(Game&) {}
void MoveEnemies(Game&) {}

}  // namespace kal
