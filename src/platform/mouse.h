// Mouse interface: requests to the mouse driver (INT 0x33) through the shared MouseRequest.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void MouseCall(Game& g);
void InitMouse(Game& g);
void ReadMousePosition(Game& g, uint16_t& x, uint16_t& y);
bool MouseLeftButton(Game& g);
bool MouseRightButton(Game& g);
void SetMousePosition(Game& g, uint16_t x, uint16_t y);

}  // namespace kal
