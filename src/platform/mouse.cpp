#include "platform/mouse.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void MouseCall(Game&) {}
void InitMouse(Game&) {}
void ReadMousePosition(Game&, uint16_t&, uint16_t&) {}
bool MouseLeftButton(Game&) { return false; }
bool MouseRightButton(Game&) { return false; }
void SetMousePosition(Game&, uint16_t, uint16_t) {}

}  // namespace kal
