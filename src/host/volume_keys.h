// The machine's volume keys, in the window and in the browser alike: Ctrl+Minus and Ctrl+Plus (or
// Ctrl+Equals, Plus's key on many layouts; the keypad's too) step the volume by a tenth, Ctrl+0
// mutes. By the key's meaning in the layout, not its place, as the keys are named by what they
// show; Alt held too is another chord (AltGr on some layouts). The game never hears them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kal {

enum class VolumeKey : uint8_t { Down, Up, Mute };

inline constexpr int kVolumeStep = 10;

// The volume, 0..100, after the key.
inline int VolumeAfter(VolumeKey key, int now) {
  switch (key) {
    case VolumeKey::Mute:
      return 0;
    case VolumeKey::Up:
      return std::min(now + kVolumeStep, 100);
    case VolumeKey::Down:
      break;
  }
  return std::max(now - kVolumeStep, 0);
}

}  // namespace kal
