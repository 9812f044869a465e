#include "platform/keyboard.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void KeyboardHandler(void*) {}
void SetKeyboardHandler(Game&, Handler) {}
void InstallKeyboardHandler(Game&) {}
void FlushKeyboard(Game&) {}
void WaitForClick(Game&) {}

}  // namespace kal
