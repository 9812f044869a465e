// The PC speaker as sound: a square wave of 1193181 / divisor Hz between changes, rendered
// band-limited at 48 kHz so that high tones do not alias. Used by the audio callback of the
// windowed machine and by the WAV recorder; plain data, no allocation while rendering. One thread
// both hands it the changes and renders them (the audio callback, or the recorder).
#pragma once

#include <cstdint>
#include <span>

#include "machine/machine.h"

namespace kal {

class SpeakerSynth {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int16_t kAmplitude = 8000;  // about -12 dB of full scale

  // Changes arrive in time order; each takes effect at its own time within a later Render.
  // Returns false (and drops the change) when the pending queue is full.
  bool Change(const SpeakerChange& change);
  // Renders the samples of machine time [startUs, startUs + out.size() / 48 kHz). A change older
  // than startUs takes effect at once.
  void Render(uint64_t startUs, std::span<int16_t> out);
  // The player's volume, 0..100 (clamped), from the next Render on: the wave is scaled before it
  // is rounded, so at 100 every sample is what it always was.
  void SetVolume(int percent);

 private:
  // The square wave's area from phase a to phase b (in periods, a <= b), in units of +1 per period.
  double Area(double a, double b) const;

  static constexpr uint32_t kPending = 4096;
  SpeakerChange pending_[kPending] = {};
  uint32_t written_ = 0, read_ = 0;  // free-running counters
  uint16_t divisor_ = 0;             // 0: silent
  double phase_ = 0.0;               // 0..1 within the current period
  double amplitude_ = kAmplitude;
};

}  // namespace kal
