// The speaker through the host's sound device: speaker changes go from the game's thread to the
// audio callback through a lock-free queue; the callback renders them with SpeakerSynth at 48 kHz,
// 480 samples (10 ms) a buffer, a fixed delay behind the machine clock so each change lands at its
// own time. With no sound device the machine stays silent and everything else works.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "host/host_clock.h"
#include "host/spsc_queue.h"
#include "machine/record/speaker_synth.h"

namespace kal {

struct AudioStats {
  uint64_t changes = 0;       // changes rendered
  uint64_t latencySumUs = 0;  // from the push to the callback that rendered it
  uint64_t latencyMaxUs = 0;
  uint64_t lateChanges = 0;  // rendered more than 15 ms after the push
  uint64_t dropped = 0;      // queue full
  uint64_t reanchors = 0;    // times the stream was set back onto the clock
};

class SdlAudio {
 public:
  // 10 ms exactly: devices that time themselves by the millisecond keep pace with the clock.
  static constexpr int kBufferSamples = 480;
  static constexpr uint64_t kBufferUs = uint64_t(kBufferSamples) * 1000000 / SpeakerSynth::kSampleRate;
  // How far the rendered stream runs behind the clock: one buffer, so that every sample it renders
  // lies in the past and its changes are known, plus a margin for an early callback.
  static constexpr uint64_t kDelayUs = kBufferUs + 1000;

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
  // Game's thread, while it waits: after a second of silence the device's thread is held (it
  // would otherwise wake a hundred times a second to render nothing); the next change frees it.
  void Rest();
  // Game's thread: the device stops playing (silence) while the machine stands still, and plays
  // on from where it was after.
  void Hold(bool on);
  AudioStats Stats() const;
  // Game's thread: the player's volume, 0..100, heard from the next buffer on.
  void SetVolume(int percent) { volume_.store(percent, std::memory_order_relaxed); }

  // The callback's work, public for the callback trampoline.
  void Fill(std::span<int16_t> out);

 private:
  struct Item {
    SpeakerChange change;
    uint64_t pushedUs;
  };

  const HostClock& clock_;
  static constexpr uint64_t kRestAfterUs = 1000000;

  SDL_AudioDeviceID device_ = 0;
  bool resting_ = false;      // game's thread: we hold the device's lock
  uint16_t lastDivisor_ = 0;  // game's thread: the speaker as last pushed
  uint64_t lastChangeUs_ = 0;
  SpscQueue<Item, 16384> queue_;
  SpeakerSynth synth_;  // audio thread only, once open
  bool started_ = false;
  uint64_t originUs_ = 0, samples_ = 0;  // the stream's position: origin + samples / 48 kHz
  double driftUs_ = 0;
  std::atomic<int> volume_{100};
  std::atomic<uint64_t> changes_{0}, latencySum_{0}, latencyMax_{0}, late_{0}, dropped_{0}, reanchors_{0};
};

}  // namespace kal
