// A pad's sticks as the PC sees them, free of SDL: the left stick as cursor keys, the right stick
// as the mouse. The window's pads and the browser's share these rules.
#pragma once

namespace kal {

// A stick's axis as a direction key, with a dead zone and some hysteresis: a key goes down past
// kStickPress and comes up again only inside kStickRelease, so a thumb resting at the edge does
// not chatter.
inline constexpr int kStickPress = 14000;
inline constexpr int kStickRelease = 10000;
// -1, 0 or +1: where an axis points now, given where it pointed before.
int StickDirection(int value, int before);

// The right stick's speed, emulated pixels a second at full tilt; inside the dead zone nothing
// moves, and the speed rises with the square of the tilt beyond it for fine aiming.
inline constexpr int kMouseDeadZone = 8000;
inline constexpr double kMousePixelsPerSecond = 480.0;
double StickSpeed(int value);

}  // namespace kal
