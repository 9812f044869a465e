// Keyboard state: the game's own INT 0x09 handler keeps one held flag per watched key, and the
// switches between it and the system's handler that turns keys into characters.
#include "platform/keyboard.h"

#include "platform/mouse.h"

namespace kal {

namespace {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kInterruptController = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

// The flag a scan code drives, or null for a key the game does not watch (the 0xE0 prefix reads
// as code 0x60 and lands here, so grey and keypad cursor keys drive the same flags).
uint8_t* FlagFor(KeyState& k, uint8_t code) {
  switch (code) {
    case 0x4D:
      return &k.keyRight;
    case 0x4B:
      return &k.keyLeft;
    case 0x48:
      return &k.keyUp;
    case 0x50:
      return &k.keyDown;
    case 0x01:
      return &k.keyEsc;
    case 0x39:
      return &k.keySpace;
    case 0x1C:
      return &k.keyEnter;
    case 0x1F:
      return &k.keyS;
    case 0x19:
      return &k.keyP;
    case 0x51:
      return &k.keyPgDn;
    case 0x4F:
      return &k.keyEnd;
    case 0x49:
      return &k.keyPgUp;
    case 0x47:
      return &k.keyHome;
    default:
      return nullptr;
  }
}

// One pass of a click wait: Esc, the left button, Space, a later test skipped once an earlier one
// holds. On the PC the keyboard interrupt breaks into the busy loop by itself; here a byte arrives
// only inside a machine call, so a pass that Esc decides without a mouse request polls the machine.
bool ClickHeld(Game& g) {
  if (g.keys.keyEsc) {
    g.m.KeyWaiting();
    return true;
  }
  return MouseLeftButton(g) || g.keys.keySpace;
}

}  // namespace

void KeyboardHandler(void* game) {
  Game& g = *static_cast<Game*>(game);
  const uint8_t byte = g.m.PortIn(kKeyboardData);
  g.m.PortOut(kInterruptController, kEndOfInterrupt);
  const bool pressed = byte < 0x80;
  if (uint8_t* flag = FlagFor(g.keys, byte & 0x7F)) *flag = pressed ? 1 : 0;
  // Not passed on: while this handler is in, the system buffer receives nothing.
}

void SetKeyboardHandler(Game& g, Handler handler) {
  g.m.SetVector(kKeyboardVector, handler);
  // A key held across the switch reads as released until the keyboard repeats its make code.
  g.keys = KeyState{};
}

void InstallKeyboardHandler(Game& g) {
  g.systemKeyboardHandler = g.m.GetVector(kKeyboardVector);
  g.gameKeyboardHandler = Handler{KeyboardHandler, &g};
  SetKeyboardHandler(g, g.gameKeyboardHandler);
}

void FlushKeyboard(Game& g) {
  while (g.m.KeyWaiting()) g.m.ReadNextKey();
}

void WaitForClick(Game& g) {
  while (ClickHeld(g)) {
  }
  while (!ClickHeld(g)) {
  }
}

}  // namespace kal
