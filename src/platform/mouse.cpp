// Mouse interface: every question to the driver is a fresh INT 0x33 request through the one shared
// MouseRequest; with no driver present a request changes nothing and the words keep what we wrote.
#include "platform/mouse.h"

namespace kal {

namespace {

constexpr uint16_t kMouseReset = 0;
constexpr uint16_t kMouseState = 3;
constexpr uint16_t kMouseSetPosition = 4;
constexpr uint16_t kMouseVerticalRange = 8;

}  // namespace

void MouseCall(Game& g) {
  RegisterBlock r;
  r.ax = g.mouse.function;
  r.bx = g.mouse.buttons;
  r.cx = g.mouse.x;
  r.dx = g.mouse.y;
  g.m.SoftwareInterrupt(kMouseVector, r);
  g.mouse.function = r.ax;
  g.mouse.buttons = r.bx;
  g.mouse.x = r.cx;
  g.mouse.y = r.dx;
}

void InitMouse(Game& g) {
  // The reset's answer is not looked at: later requests go out whether a driver answered or not.
  g.mouse.function = kMouseReset;
  MouseCall(g);
  g.mouse.function = kMouseVerticalRange;
  g.mouse.x = 0;
  g.mouse.y = static_cast<uint16_t>(g.gfx.ScreenMaxY());
  MouseCall(g);
}

void ReadMousePosition(Game& g, uint16_t& x, uint16_t& y) {
  g.mouse.function = kMouseState;
  MouseCall(g);
  x = g.mouse.x;
  y = g.mouse.y;
}

bool MouseLeftButton(Game& g) {
  g.mouse.function = kMouseState;
  MouseCall(g);
  return (g.mouse.buttons & 1) != 0;
}

bool MouseRightButton(Game& g) {
  g.mouse.function = kMouseState;
  MouseCall(g);
  return (g.mouse.buttons & 2) != 0;
}

void SetMousePosition(Game& g, uint16_t x, uint16_t y) {
  g.mouse.function = kMouseSetPosition;
  g.mouse.x = x;
  g.mouse.y = y;
  MouseCall(g);
}

}  // namespace kal
