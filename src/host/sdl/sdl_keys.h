// Host keyboard to the PC's keys: SDL's physical scancodes (layout-independent, as a PC keyboard
// reports position not letter) to the machine's HostKey. Keys the PC of the game lacks map to none.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <optional>

#include "machine/host_key.h"

namespace kal {

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code);

// The window's volume keys: Ctrl+Minus and Ctrl+Plus (or Ctrl+Equals, Plus's key on many layouts;
// the keypad's too) step the volume, Ctrl+0 mutes. By the key's meaning in the layout, not its
// place, as the keys are named by what they show; Alt held too is another chord (AltGr on some
// layouts). They are the machine's: the game never hears them.
enum class VolumeKey : uint8_t { Down, Up, Mute };
std::optional<VolumeKey> VolumeKeyOf(const SDL_Keysym& key);

}  // namespace kal
