#include "content/level_file.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void LoadLevel(Game&) {}

}  // namespace kal
