#include "shell/game_flow.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void NewGame(Game&) {}
void PlayGame(Game&) {}

}  // namespace kal
