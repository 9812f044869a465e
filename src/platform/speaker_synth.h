// The PC speaker as sound: a square wave of 1193181 / divisor Hz between changes, rendered
// band-limited at 48 kHz so that high tones do not alias. Used by the audio callback of the
// windowed machine and by the WAV recorder; plain data, no allocation while rendering.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace kal {

class SpeakerSynth {
 public:
  static constexpr int kSampleRate = 48000;

  // Changes arrive in time order; each takes effect at its own time within a later Render.
  // Returns false (and drops the change) when the pending queue is full.
  bool Change(const SpeakerChange& change);
  // Renders the samples of machine time [startUs, startUs + out.size() / 48 kHz).
  void Render(uint64_t startUs, std::span<int16_t> out);

 private:
  static constexpr int kPending = 4096;
  SpeakerChange pending_[kPending] = {};
  int head_ = 0, count_ = 0;
  uint16_t divisor_ = 0;  // 0: silent
  double phase_ = 0.0;    // 0..1 within the current period
  double level_ = 0.0;    // the speaker cone, for a soft edge on switching off
};

}  // namespace kal
