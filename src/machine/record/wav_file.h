// The speaker's changes of a run rendered to a 48 kHz mono 16-bit WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "machine/machine.h"

namespace kal {

// The player's volume (0..100) from a time on.
struct VolumeChange {
  uint64_t timeUs;
  int percent;
};

// Machine time 0 .. endUs; the changes in time order. The recording starts at volume and follows
// the volume changes as the sound device does, from the 10 ms stretch each falls in.
bool WriteSpeakerWav(const std::filesystem::path& file, std::span<const SpeakerChange> changes,
                     uint64_t endUs, int volume = 100, std::span<const VolumeChange> volumeChanges = {});

}  // namespace kal
