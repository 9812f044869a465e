#include "game/play_level.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void PlayLevel(Game&) {}
void HandleGameKeys(Game&) {}

}  // namespace kal
