#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kal {

namespace {
void Callback(void* self, Uint8* stream, int len) {
  static_cast<SdlAudio*>(self)->Fill({reinterpret_cast<int16_t*>(stream), std::size_t(len) / 2});
}
}  // namespace

bool SdlAudio::Open() {
  if (device_ != 0) return true;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = SpeakerSynth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts for the device, our callback always sees this format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  lastDivisor_ = 0;
  lastChangeUs_ = clock_.Us();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ == 0) return;
  if (resting_) SDL_UnlockAudioDevice(device_), resting_ = false;
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Push(const SpeakerChange& change) {
  if (device_ == 0) return;
  const uint64_t now = clock_.Us();
  if (!queue_.Push({change, now})) dropped_.fetch_add(1, std::memory_order_relaxed);
  lastDivisor_ = change.divisor;
  lastChangeUs_ = now;
  if (resting_) SDL_UnlockAudioDevice(device_), resting_ = false;
}

void SdlAudio::Rest() {
  if (device_ == 0 || resting_ || lastDivisor_ != 0 || clock_.Us() < lastChangeUs_ + kRestAfterUs) return;
  // Taken between two callbacks; the device's thread then sleeps on the lock until the next change.
  // The device runs dry meanwhile, which for a silent speaker sounds the same.
  SDL_LockAudioDevice(device_);
  resting_ = true;
}

void SdlAudio::Hold(bool on) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, on ? 1 : 0);
}

AudioStats SdlAudio::Stats() const {
  return {changes_.load(), latencySum_.load(), latencyMax_.load(),
          late_.load(),    dropped_.load(),    reanchors_.load()};
}

void SdlAudio::Fill(std::span<int16_t> out) {
  const uint64_t now = clock_.Us();
  const uint64_t target = now > kDelayUs ? now - kDelayUs : 0;
  const uint64_t pos = originUs_ + samples_ * 1000000 / SpeakerSynth::kSampleRate;
  const double err = double(int64_t(target - pos));
  if (!started_ || std::abs(err) > 30000) {
    // The first buffer, or a stall: put the stream back onto the clock.
    started_ = true;
    originUs_ = target, samples_ = 0, driftUs_ = 0;
    reanchors_.fetch_add(1, std::memory_order_relaxed);
  } else {
    // The device's crystal and our clock drift apart and callbacks come with jitter: follow the
    // smoothed difference. Falling behind is made up in small steps forward (a fraction of a
    // millisecond, inaudible on a square wave); running ahead, rare, is set back in one step.
    driftUs_ += (err - driftUs_) / 8;
    if (driftUs_ > 300) {
      originUs_ += uint64_t(driftUs_);
      driftUs_ = 0;
    } else if (driftUs_ < -3000) {
      originUs_ -= uint64_t(-driftUs_);
      driftUs_ = 0;
      reanchors_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  const uint64_t start = originUs_ + samples_ * 1000000 / SpeakerSynth::kSampleRate;
  const uint64_t end = start + out.size() * 1000000 / SpeakerSynth::kSampleRate;
  // Take the changes that fall in this buffer (or before it); later ones wait in the queue.
  while (const Item* item = queue_.Front()) {
    if (item->change.timeUs >= end) break;
    Item it;
    queue_.Pop(it);
    if (!synth_.Change(it.change)) dropped_.fetch_add(1, std::memory_order_relaxed);
    // From when it was pushed, or from its own time when the machine clock ran ahead.
    const uint64_t due = std::max(it.pushedUs, it.change.timeUs);
    const uint64_t latency = now > due ? now - due : 0;
    changes_.fetch_add(1, std::memory_order_relaxed);
    latencySum_.fetch_add(latency, std::memory_order_relaxed);
    if (latency > 15000) late_.fetch_add(1, std::memory_order_relaxed);
    if (latency > latencyMax_.load(std::memory_order_relaxed))
      latencyMax_.store(latency, std::memory_order_relaxed);
  }
  synth_.SetVolume(volume_.load(std::memory_order_relaxed));
  synth_.Render(start, out);
  samples_ += out.size();
}

}  // namespace kal
