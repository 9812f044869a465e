#include "gfx/sprites.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void LoadSprites(Game&) {}

}  // namespace kal
