#include "gfx/starfield.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void InitStars(Game&) {}
void MoveStars(Game&) {}

}  // namespace kal
