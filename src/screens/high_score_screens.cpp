#include "screens/high_score_screens.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void ShowHighScores(Game&) {}
void EnterHighScore(Game&) {}

}  // namespace kal
