// Level frame loop: one pass is one frame; pause, sound switch and giving up.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void PlayLevel(Game& g);
// The eight steps of one frame, in their order (no end of frame).
void PlayFrame(Game& g);
void HandleGameKeys(Game& g);

}  // namespace kal
