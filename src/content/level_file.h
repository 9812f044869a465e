// Level files KALDREON.LV1..LV8: the level's pages and spawn schedule.
// ScheduleEntry is how play reads the schedule: a level may last longer than the 200 entries the
// table holds, and every entry past them places nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

// Reads the current level's file into the intro and outro pages and the schedule.
void ReadLevelFile(Game& g);

// Entry `position` (from 1) of the level's schedule; 0 (nothing placed) outside 1..200.
uint8_t ScheduleEntry(const Game& g, uint16_t position);

}  // namespace kal
