// The speaker through the host's sound device: speaker changes go from the game's thread to the
// audio callback through a lock-free queue; the callback renders them with SpeakerSynth at 48 kHz,
// 512 samples a buffer, a fixed delay behind the machine clock so each change lands at its own
// time. With no sound device the machine stays silent and everything else works.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/sdl/host_clock.h"
#include "platform/sdl/spsc_queue.h"
#include "platform/speaker_synth.h"

namespace kal {

struct AudioStats {
  uint64_t changes = 0;       // changes rendered
  uint64_t latencySumUs = 0;  // from the push to the callback that rendered it
  uint64_t latencyMaxUs = 0;
  uint64_t dropped = 0;    // queue full
  uint64_t reanchors = 0;  // times the stream was set back onto the clock
};

class SdlAudio {
 public:
  static constexpr int kBufferSamples = 512;
  static constexpr uint64_t kBufferUs = uint64_t(kBufferSamples) * 1000000 / SpeakerSynth::kSampleRate;
  // How far the rendered stream runs behind the clock: one buffer, so that every sample it renders
  // lies in the past and its changes are known, plus a margin for an early callback.
  static constexpr uint64_t kDelayUs = kBufferUs + 1500;

  explicit SdlAudio(const HostClock& clock) : clock_(clock) {}
  ~SdlAudio() { Close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default output device; false when there is none (the machine then runs silent).
  bool Open();
  void Close();
  bool IsOpen() const { return device_ != 0; }
  // Game's thread.
  void Push(const SpeakerChange& change);
  AudioStats Stats() const;

  // The callback's work, public for the callback trampoline.
  void Fill(std::span<int16_t> out);

 private:
  struct Item {
    SpeakerChange change;
    uint64_t pushedUs;
  };

  const HostClock& clock_;
  SDL_AudioDeviceID device_ = 0;
  SpscQueue<Item, 16384> queue_;
  SpeakerSynth synth_;  // audio thread only, once open
  bool started_ = false;
  uint64_t originUs_ = 0, samples_ = 0;  // the stream's position: origin + samples / 48 kHz
  double driftUs_ = 0;
  std::atomic<uint64_t> changes_{0}, latencySum_{0}, latencyMax_{0}, dropped_{0}, reanchors_{0};
};

}  // namespace kal
