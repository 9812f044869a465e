// Host keyboard to the PC's keys: SDL's physical scancodes (layout-independent, as a PC keyboard
// reports position not letter) to the machine's HostKey. Keys the PC of the game lacks map to none.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <optional>

#include "host/machine_keys.h"
#include "machine/host_key.h"

namespace kal {

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code);

// The key as the machine keys read a chord (host/machine_keys.h): the character its label shows
// in the player's layout (SDL's key code, the keypad's keys as the main keys), Ctrl and Alt.
KeyChord KeyChordOf(const SDL_Keysym& key);

}  // namespace kal
