// Keyboard state: the game's INT 0x09 handler keeping thirteen held-key flags, and the switches between it
// and the system's handler.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void KeyboardHandler(void* game);
void SetKeyboardHandler(Game& g, Handler handler);
void InstallKeyboardHandler(Game& g);
void FlushKeyboard(Game& g);
void WaitForClick(Game& g);

}  // namespace kal
