// Start-up, the endless title/game/high-score loop, Quit, and the program's entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void RunGame(Game& g);
[[noreturn]] void Quit(Game& g);
int RunProgram(Machine& machine);

}  // namespace kal
