// Start-up, the endless title/game/high-score loop, Quit, and the program's entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void RunGame(Game& g);
// Start-up up to the intro: handlers, display, stars, data files, sound tick, mouse, sprites.
void StartUp(Game& g);
[[noreturn]] void Quit(Game& g);
int RunProgram(Machine& machine);

}  // namespace kal
