// The speaker's changes of a run rendered to a 48 kHz mono 16-bit WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "machine/machine.h"

namespace kal {

// Machine time 0 .. endUs; the changes in time order.
bool WriteSpeakerWav(const std::filesystem::path& file, std::span<const SpeakerChange> changes,
                     uint64_t endUs);

}  // namespace kal
