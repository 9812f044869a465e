#include "game/player.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void MovePlayer(Game&) {}

}  // namespace kal
