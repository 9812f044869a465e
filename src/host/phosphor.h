// The monitor's phosphor: the colour the window lights the foreground in. The monitors of the day
// glowed white (the colour adapter on a colour screen), green or amber; the adapter's own is the
// default. Only the window is tinted: screenshots and the script's shots stay black and white.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/window_types.h"

namespace kal {

struct PhosphorRgb {
  uint8_t r, g, b;
};

inline Phosphor ChosenPhosphor(std::optional<Phosphor> chosen, bool hercules) {
  return chosen ? *chosen : (hercules ? Phosphor::Green : Phosphor::White);
}

inline PhosphorRgb PhosphorColour(Phosphor p) {
  switch (p) {
    case Phosphor::Green:
      return {0x33, 0xFF, 0x33};  // P1
    case Phosphor::Amber:
      return {0xFF, 0xB0, 0x00};  // P3
    case Phosphor::White:
      break;
  }
  return {0xFF, 0xFF, 0xFF};
}

}  // namespace kal
