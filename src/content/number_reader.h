// Comma-separated number reader: the next integer of a content file, a line at a time.
#pragma once

#include <cstdint>

#include "state/game.h"

namespace kal {

struct NumberReader {
  TextFile file;
  Text line;             // the current line
  uint8_t position = 0;  // 1-based next unread character; 0: read a new line next
};

// The next number as its low 16 bits (callers take it signed or unsigned as their field needs).
uint16_t ReadNumber(Game& g, NumberReader& reader);

}  // namespace kal
