// Leaving the PC as the game found it: the tick and keyboard handlers back, graphics closed, the
// keyboard buffer emptied, the speaker silent; and Quit, the only normal way out of the program.
#pragma once

#include "state/game.h"

namespace kal {

void PutSystemBack(Game& g);
// The farewell line and exit code 0, after the system has been put back.
[[noreturn]] void Quit(Game& g);

}  // namespace kal
