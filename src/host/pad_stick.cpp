#include "host/pad_stick.h"

#include <algorithm>

namespace kal {

int StickDirection(int value, int before) {
  const int threshold = before != 0 ? kStickRelease : kStickPress;
  if (value <= -threshold && before <= 0) return -1;
  if (value >= threshold && before >= 0) return 1;
  // Flung straight across, a stick passes the other side's press point in one reading.
  if (value <= -kStickPress) return -1;
  if (value >= kStickPress) return 1;
  return 0;
}

double StickSpeed(int value) {
  const int magnitude = value < 0 ? -value : value;
  if (magnitude <= kMouseDeadZone) return 0;
  const double tilt = double(std::min(magnitude, 32767) - kMouseDeadZone) / double(32767 - kMouseDeadZone);
  return (value < 0 ? -1 : 1) * tilt * tilt * kMousePixelsPerSecond;
}

}  // namespace kal
