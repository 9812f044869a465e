#include "screens/endings.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void GameOver(Game&) {}
void TheEnd(Game&) {}

}  // namespace kal
