// The two counts of a game, which stop at the top of their widths instead of wrapping, and the
// praise messages a rising score earns.
#pragma once

#include <cstdint>

#include "base/table.h"
#include "state/game.h"

namespace kal {

inline constexpr Table1<PraiseEntry, 6> kPraiseTable{{{
    {100, "Well done!"},
    {300, "You might do it."},
    {550, "YOU might really do it!"},
    {700, "Weiter so, Commander"},
    {1050, "Excellent! Your status is 'Elite'."},
    {65500, "IDONTBELIEF"},
}}};

// score + n, stopping at 65535 (6,553,500 points).
void AddScore(Game& g, int n);
// lives + n, kept within -128..127: a cheat game's 100 lives plus bonuses must not wrap negative.
void AddLives(Game& g, int n);

}  // namespace kal
