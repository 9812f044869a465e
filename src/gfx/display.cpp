#include "gfx/display.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void InitDisplay(Game&) {}
void CentreText(Game&, uint16_t, std::string_view) {}

}  // namespace kal
