// The speaker synthesiser on its own, as the small WebAssembly module (speaker.wasm) that the
// browser's audio thread runs: the same band-limited square wave as the window's sound device
// and the WAV recorder, fed with the machine's timestamped speaker changes.
#include <cstdint>

#include "machine/record/speaker_synth.h"

namespace {

struct Voice {
  kal::SpeakerSynth synth;
  static constexpr int kMaxBlock = 4096;  // samples one render may ask for
  int16_t block[kMaxBlock] = {};
};

}  // namespace

// Machine times travel as doubles: whole microseconds stay exact far beyond any session.
extern "C" {

__attribute__((export_name("voice_new"))) Voice* VoiceNew() {
  return new Voice();  // once, when the audio thread starts
}

__attribute__((export_name("voice_change"))) int VoiceChange(Voice* v, double timeUs, int divisor) {
  return v->synth.Change({static_cast<uint64_t>(timeUs), static_cast<uint16_t>(divisor)}) ? 1 : 0;
}

// Renders n samples from machine time startUs; returns where they are.
__attribute__((export_name("voice_render"))) const int16_t* VoiceRender(Voice* v, double startUs, int n) {
  if (n > Voice::kMaxBlock) n = Voice::kMaxBlock;
  if (n < 0) n = 0;
  v->synth.Render(static_cast<uint64_t>(startUs < 0 ? 0 : startUs),
                  std::span<int16_t>(v->block, static_cast<std::size_t>(n)));
  return v->block;
}
}
