#include "content/instructions.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void ShowInstructions(Game&) {}

}  // namespace kal
