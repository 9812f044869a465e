#include "game/collision.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void CheckPlayerCollision(Game&) {}

}  // namespace kal
