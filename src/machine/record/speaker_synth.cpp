#include "machine/record/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace kal {

bool SpeakerSynth::Change(const SpeakerChange& change) {
  if (written_ - read_ >= kPending) return false;
  pending_[written_++ % kPending] = change;
  return true;
}

void SpeakerSynth::SetVolume(int percent) {
  amplitude_ = kAmplitude * std::clamp(percent, 0, 100) / 100.0;
}

// The integral of the square wave (+1 for the first half of each period, -1 for the second):
// over whole periods it is 0, so only the fractional ends count. F is its running area in [0, 1).
double SpeakerSynth::Area(double a, double b) const {
  auto F = [](double x) {
    const double f = x - std::floor(x);
    return f < 0.5 ? f : 1.0 - f;
  };
  return F(b) - F(a);
}

// Each sample is the mean of the exact square wave over the sample's own interval (a box filter):
// edges fall between samples as fractions instead of jumping a whole sample, which keeps the
// aliases of high tones far down.
void SpeakerSynth::Render(uint64_t startUs, std::span<int16_t> out) {
  constexpr double kUsPerSample = 1e6 / kSampleRate;
  const uint32_t w = written_;
  uint32_t r = read_;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t0 = static_cast<double>(startUs) + static_cast<double>(i) * kUsPerSample;
    const double t1 = t0 + kUsPerSample;
    double t = t0, sum = 0.0;
    for (;;) {
      // The part of this sample up to the next change (or the sample's end).
      double until = t1;
      const bool change = r != w && static_cast<double>(pending_[r % kPending].timeUs) < t1;
      if (change) until = std::max(t, static_cast<double>(pending_[r % kPending].timeUs));
      if (divisor_ != 0 && until > t) {
        const double perUs = static_cast<double>(Machine::kPitHz) / divisor_ / 1e6;  // periods a us
        const double periods = (until - t) * perUs;
        // The piece's area in time, as a share of the whole sample.
        sum += Area(phase_, phase_ + periods) / (perUs * kUsPerSample);
        phase_ += periods;
        phase_ -= std::floor(phase_);
      }
      t = until;
      if (!change) break;
      const uint16_t next = pending_[r % kPending].divisor;
      if (divisor_ == 0 && next != 0) phase_ = 0.0;  // the timer restarts its count
      divisor_ = next;
      ++r;
    }
    out[i] = static_cast<int16_t>(std::lround(std::clamp(sum, -1.0, 1.0) * amplitude_));
  }
  read_ = r;
}

}  // namespace kal
