#include "screens/intro.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void Intro(Game&) {}

}  // namespace kal
