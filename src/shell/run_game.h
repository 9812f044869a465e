// Start-up, the endless title/game/high-score loop, and the program's entry (Quit, the way out,
// is in platform/shutdown.h so that the screens that call it sit below the shell).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shutdown.h"
#include "state/game.h"

namespace kal {

void RunGame(Game& g);
// Start-up up to the intro: handlers, display, stars, data files, sound tick, mouse, sprites.
void StartUp(Game& g);
int RunProgram(Machine& machine);

}  // namespace kal
