#include "content/high_scores.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void LoadHighScores(Game&) {}
void SaveHighScores(Game&) {}

}  // namespace kal
