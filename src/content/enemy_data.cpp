#include "content/enemy_data.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void LoadEnemyData(Game&) {}

}  // namespace kal
