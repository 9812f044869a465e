#include "shell/run_game.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void RunGame(Game&) {}
void Quit(Game& g) { g.m.ExitProgram(0); }
int RunProgram(Machine&) { return 0; }

}  // namespace kal
