#include "game/status.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void ShowLives(Game&) {}
void ShowScore(Game&) {}
void ShowLevel(Game&) {}
void UpdateBanner(Game&) {}

}  // namespace kal
