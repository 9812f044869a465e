#include "gfx/bitmap.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void LoadBitmap(Game&, std::string_view) {}

}  // namespace kal
