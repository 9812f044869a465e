#include "screens/level_pages.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void ShowLevelIntro(Game&) {}
void ShowLevelOutro(Game&) {}

}  // namespace kal
