#include "platform/speaker_synth.h"

namespace kal {

// Not built yet: comes with the machine's issue.
bool SpeakerSynth::Change(const SpeakerChange&) { return false; }
void SpeakerSynth::Render(uint64_t, std::span<int16_t> out) {
  for (auto& s : out) s = 0;
}

}  // namespace kal
