// What the screens share with each other and with the game flow above them: a line of a fixed
// page, the Esc character as the system keyboard handler gives it, and the last of the levels.
#pragma once

#include <cstdint>

namespace kal {

struct PageLine {
  int y;
  const char* text;
};

inline constexpr uint8_t kEsc = 27;

// Once it is cleared the game is won: the ending follows, and the table's level column says ALL.
inline constexpr uint8_t kLastLevel = 8;

}  // namespace kal
