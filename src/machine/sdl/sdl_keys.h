// Host keyboard to the PC's keys: SDL's physical scancodes (layout-independent, as a PC keyboard
// reports position not letter) to the machine's HostKey. Keys the PC of the game lacks map to none.
#pragma once

#include <SDL_scancode.h>

#include <optional>

#include "machine/host_key.h"

namespace kal {

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code);

}  // namespace kal
