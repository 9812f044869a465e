#include "game/shots.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void MoveShots(Game&) {}

}  // namespace kal
