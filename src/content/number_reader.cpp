#include "content/number_reader.h"

namespace kal {

// Not built yet: filled in with its issue.
uint16_t ReadNumber(Game&, NumberReader&) { return 0; }

}  // namespace kal
