/*
 * Sums are made in int and clamped before narrowing: score 10 with n -20 gives 0.
 */
#include "game/scoring.h"

#include <algorithm>
#include <limits>

namespace kal {

void AddScore(Game& g, int n) {
  g.state.score = static_cast<uint16_t>(std::clamp<int>(g.state.score + n, 0, UINT16_MAX));
}

void AddLives(Game& g, int n) {
  g.state.lives = static_cast<int8_t>(std::clamp<int>(g.state.lives + n, INT8_MIN, INT8_MAX));
}

}  // namespace kal
