// The mouse driver on INT 0x33: reset, position and buttons, set position, the ranges; host
// motion and buttons arrive as input events and change the driver's state when delivered.
#include <algorithm>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

void Machine::Impl::ClampMouse() {
  mouseX = std::clamp(mouseX, minX, maxX);
  mouseY = std::clamp(mouseY, minY, maxY);
}

void Machine::SoftwareInterrupt(uint8_t n, RegisterBlock& regs) {
  Impl& s = *impl_;
  const bool any = s.Enter(kCallCostUs);
  if (n != kMouseVector || !s.mousePresent) {
    if (!any) s.PollFoundNothing();
    return;  // nothing answers: the registers come back as they went
  }
  switch (regs.ax) {
    case 0: {  // reset: the whole screen, the pointer in its middle
      s.minX = 0;
      s.minY = 0;
      s.maxX = surface_.IsOpen() ? surface_.Width() - 1 : (s.options.hercules ? 719 : 639);
      s.maxY = surface_.IsOpen() ? surface_.Height() - 1 : (s.options.hercules ? 347 : 199);
      s.mouseX = (s.maxX + 1) / 2;
      s.mouseY = (s.maxY + 1) / 2;
      regs.ax = 0xFFFF;
      regs.bx = 2;
      break;
    }
    case 3:  // position and buttons; the middle button is the machine's and never reported
      regs.bx = s.buttons & 3;
      regs.cx = static_cast<uint16_t>(s.mouseX);
      regs.dx = static_cast<uint16_t>(s.mouseY);
      if (!any) s.PollFoundNothing();
      break;
    case 4:
      s.mouseX = static_cast<int16_t>(regs.cx);
      s.mouseY = static_cast<int16_t>(regs.dx);
      s.ClampMouse();
      break;
    case 7:
    case 8: {  // horizontal or vertical range; the driver takes the two limits in either order
      const int a = static_cast<int16_t>(regs.cx), b = static_cast<int16_t>(regs.dx);
      (regs.ax == 7 ? s.minX : s.minY) = std::min(a, b);
      (regs.ax == 7 ? s.maxX : s.maxY) = std::max(a, b);
      s.ClampMouse();
      break;
    }
    default:
      break;
  }
}

void Machine::Impl::MouseMotion(int dx, int dy) {
  const auto t = started ? machine.ClockUs() : 0;
  if (dx != 0 || dy != 0) playerInput = true;
  // Large motions arrive as several events so that each fits the event record.
  while (dx != 0 || dy != 0) {
    const int sx = std::clamp(dx, -30000, 30000), sy = std::clamp(dy, -30000, 30000);
    QueueEvent(
        {t, InputEvent::Kind::MouseMove, 0, false, static_cast<int16_t>(sx), static_cast<int16_t>(sy)});
    dx -= sx;
    dy -= sy;
  }
}

void Machine::Impl::MouseButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  playerInput = true;
  QueueEvent({started ? machine.ClockUs() : 0, InputEvent::Kind::MouseButton, static_cast<uint8_t>(button),
              down, 0, 0});
}

void MachineHost::HostMouseMotion(int dx, int dy) {
  impl_->MouseMotion(dx, dy);
}

void MachineHost::HostMouseButton(int button, bool down) {
  impl_->MouseButton(button, down);
}

bool MachineHost::MousePresent() const {
  return impl_->mousePresent;
}

void MachineHost::SetMousePresent(bool present) {
  impl_->mousePresent = present;
}

}  // namespace kal
