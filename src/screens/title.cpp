#include "screens/title.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void TitleScreen(Game&) {}

}  // namespace kal
