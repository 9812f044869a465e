// Host keyboard to the PC's keys: SDL's physical scancodes (layout-independent, as a PC keyboard
// reports position not letter) to the machine's HostKey. Keys the PC of the game lacks map to none.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <optional>

#include "host/volume_keys.h"
#include "machine/host_key.h"

namespace kal {

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code);

// The window's volume keys (host/volume_keys.h) from SDL's key.
std::optional<VolumeKey> VolumeKeyOf(const SDL_Keysym& key);

}  // namespace kal
