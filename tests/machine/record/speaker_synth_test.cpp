/*
 * Checks speaker synthesis at two levels. The first tests feed timed divisor changes straight to a
 * synth, where divisor 0 means silence, then render a buffer from time 0 and count samples,
 * crossings or levels in it. The later ones run a headless machine that writes a WAV file, let it
 * go out of scope, and decode the bytes by hand. Expected positions come from time multiplied by
 * 48 samples per millisecond, and samples that a change may cut through are left out of the exact
 * checks.
 */
#include "machine/record/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Queues every change before rendering once from time 0, so the changes must fit the queue
// together. A refused change fails the calling test but does not stop it.
std::vector<int16_t> Render(const std::vector<SpeakerChange>& changes, uint64_t us) {
  auto synth = std::make_unique<SpeakerSynth>();
  for (const SpeakerChange& c : changes) EXPECT_TRUE(synth->Change(c));
  // Multiplying before dividing keeps the fraction: 150000 us gives 7200 samples, and a remainder
  // is dropped.
  std::vector<int16_t> out(us * SpeakerSynth::kSampleRate / 1000000);
  synth->Render(0, out);
  return out;
}

// Needs from to be below the size, since an empty range would divide by zero.
double Rms(const std::vector<int16_t>& s, std::size_t from = 0) {
  double sum = 0;
  for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - from));
}

TEST(SpeakerSynth, SoundsASquareWaveOfTheTimersFrequencyBetweenChanges) {
  const uint16_t divisor = 1193;  // 1000.15 Hz
  const auto s = Render({{1000, divisor}, {101000, 0}}, 150000);
  // At 48 samples per ms the tone starts at sample 48 and ends at 4848, so neither of those two is
  // required to be silent.
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(s[i], 0) << "silent before the change at 1 ms";
  for (std::size_t i = 4849; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "silent after the change at 101 ms";
  // 100 periods with two sign changes each make 200; the tolerance of 2 allows for the cut ends.
  int crossings = 0;
  for (std::size_t i = 49; i < 4848; ++i) crossings += (s[i] > 0) != (s[i + 1] > 0);
  EXPECT_NEAR(crossings, 200, 2) << "100 ms of 1000 Hz";
  int full = 0;
  for (std::size_t i = 49; i < 4848; ++i) full += std::abs(s[i]) == SpeakerSynth::kAmplitude;
  EXPECT_GT(full, 4000) << "a square wave, mostly at full level";
}

TEST(SpeakerSynth, HighTonesAreBandLimited) {
  // A point-sampled square wave would sit at full level every sample, whatever its pitch; here
  // each sample is the wave's mean over the sample, so tones near and above half the sample rate
  // come out weak instead of folding back loud.
  const double full = SpeakerSynth::kAmplitude;
  EXPECT_GT(Rms(Render({{0, 1193}}, 100000)), 0.95 * full);  // 1 kHz
  // A sample lasts about half a period here, so its mean slides evenly between the two extremes
  // with the phase, giving an RMS near 1/sqrt(3), or 0.58 of full.
  EXPECT_LT(Rms(Render({{0, 50}}, 100000)), 0.65 * full);    // 23.9 kHz
  // A sample spans about 1.31 periods. The whole period cancels and the remaining 0.31 leaves at
  // most about 0.24 of full level.
  EXPECT_LT(Rms(Render({{0, 19}}, 100000)), 0.35 * full);    // 62.8 kHz
  const auto fine = Render({{0, 79}}, 100000);               // 15.1 kHz: edges between samples
  int between = 0;
  for (int16_t v : fine) between += std::abs(v) < 0.9 * full;
  EXPECT_GT(between, 1000);
}

TEST(SpeakerSynth, AClickAsShortAsTheSpeakerSlotIsHeard) {
  // The click lasts 15 us and a sample 20.8 us, so it can touch two samples at most. The wave's
  // half period is 500 us, so the click has no edge inside to cancel it.
  const auto s = Render({{10000, 1193}, {10015, 0}}, 20000);
  int heard = 0;
  for (int16_t v : s) heard += v != 0;
  EXPECT_GE(heard, 1);
  EXPECT_LE(heard, 2);
}

TEST(SpeakerSynth, RefusesChangesBeyondItsQueue) {
  auto synth = std::make_unique<SpeakerSynth>();
  int taken = 0;
  // Each accepted change adds 1, so the sum counts what fitted. Tone and silence alternate, so no
  // change repeats the one before.
  for (int i = 0; i < 5000; ++i) taken += synth->Change({uint64_t(i) * 20, uint16_t(i % 2 ? 0 : 1193)});
  EXPECT_EQ(taken, 4096);
  std::vector<int16_t> out(48000);
  synth->Render(0, out);  // takes them all in
  EXPECT_TRUE(synth->Change({200000, 0}));
}

TEST(SpeakerWav, RecordsTheWholeRunAt48kHzMono16Bit) {
  test::TempDir dir;
  const auto wav = dir.path() / "run.wav";
  {
    // The inner block destroys the machine before the file is read.
    HeadlessMachine m(MachineOptions{.wavPath = wav});
    m.DelayMs(100);
    m.SpeakerTone(440);
    m.DelayMs(200);
    m.SpeakerOff();
    m.DelayMs(200);
  }
  const std::string f = dir.Read("run.wav");
  ASSERT_GE(f.size(), 44u);
  // WAV numbers are little-endian. The uint8_t casts stop bytes of 0x80 and above from being
  // sign-extended into the higher bits.
  auto u32 = [&](std::size_t at) {
    return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
           uint32_t(uint8_t(f[at + 3])) << 24;
  };
  auto u16 = [&](std::size_t at) { return uint16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8); };
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(f.substr(36, 4), "data");
  const uint32_t samples = u32(40) / 2;
  // The ull factor keeps the product in 64 bits, as 48000 times 500000 is already beyond 32. With
  // 15 us slots, 500030 us gives 24001 samples.
  EXPECT_EQ(samples, 48000ull * (500000 + 2 * Machine::kSpeakerSlotUs) / 1000000)
      << "0 .. 500 ms and the two slots: the delays and the speaker operations";
  EXPECT_EQ(f.size(), 44u + 2u * samples);
  auto sample = [&](std::size_t i) { return int16_t(u16(44 + 2 * i)); };
  int loud = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const bool tone = i >= 4801 && i <= 14400;  // 100.015 .. 300.03 ms
    // The tone runs from sample 4800.72 to 14401.44, so these two are only partly covered and may
    // hold either silence or sound.
    if (!tone && i != 4800 && i != 14401) {
      EXPECT_EQ(sample(i), 0) << i;
    }
    loud += tone && std::abs(sample(i)) > 0;
  }
  EXPECT_GT(loud, 9000);
}

// The samples of a WAV file the machine wrote (the 44-byte header skipped).
std::vector<int16_t> WavSamples(const std::string& f) {
  std::vector<int16_t> out;
  // Testing at + 1 drops an odd last byte, and a file shorter than the header gives no samples.
  for (std::size_t at = 44; at + 1 < f.size(); at += 2)
    out.push_back(int16_t(uint16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8)));
  return out;
}

// Where the wave goes from one side of zero to the other.
std::vector<std::size_t> ZeroCrossings(const std::vector<int16_t>& s) {
  std::vector<std::size_t> at;
  // Zero counts as not positive, so going from silence to a positive sample is a crossing but
  // going to a negative one is not.
  for (std::size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] > 0) != (s[i] > 0)) at.push_back(i);
  return at;
}

// The volume scales the wave before it is rounded: half the swing, the same shape.
TEST(SpeakerWav, AtHalfVolumeTheWaveHasHalfTheAmplitudeAndTheSameZeroCrossings) {
  test::TempDir dir;
  std::vector<int16_t> runs[2];
  for (int i = 0; i < 2; ++i) {
    const auto wav = dir.path() / "run.wav";
    {
      HeadlessMachine m(MachineOptions{.wavPath = wav, .volume = i == 0 ? 100 : 50});
      for (const uint16_t hz :
           {uint16_t{110}, uint16_t{440}, uint16_t{1000}, uint16_t{3520}, uint16_t{12000}}) {
        m.SpeakerTone(hz);
        m.DelayMs(40);
      }
      m.SpeakerOff();
      m.DelayMs(20);
    }
    runs[i] = WavSamples(dir.Read("run.wav"));
  }
  const auto& full = runs[0];
  const auto& half = runs[1];
  ASSERT_EQ(half.size(), full.size());
  int16_t peakFull = 0, peakHalf = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    peakFull = std::max<int16_t>(peakFull, int16_t(std::abs(full[i])));
    peakHalf = std::max<int16_t>(peakHalf, int16_t(std::abs(half[i])));
    // Rounding to nearest puts twice the half sample off by up to 1 and the full sample by up to
    // 0.5, which the limit of 2 covers.
    ASSERT_LE(std::abs(2 * half[i] - full[i]), 2) << "sample " << i;
  }
  EXPECT_EQ(peakFull, SpeakerSynth::kAmplitude);
  EXPECT_EQ(peakHalf, SpeakerSynth::kAmplitude / 2);
  EXPECT_GT(ZeroCrossings(full).size(), 400u);
  EXPECT_EQ(ZeroCrossings(half), ZeroCrossings(full));
}

// A volume set during the run is heard from its own 10 ms stretch on, as the device plays it.
TEST(SpeakerWav, FollowsTheVolumeTheHostSets) {
  test::TempDir dir;
  const auto wav = dir.path() / "run.wav";
  {
    HeadlessMachine m(MachineOptions{.wavPath = wav, .volume = 30});
    m.SpeakerTone(440);
    m.DelayMs(100);
    m.SetVolume(0);
    m.DelayMs(100);
    m.SetVolume(100);
    m.DelayMs(100);
    EXPECT_EQ(m.Volume(), 100);
  }
  const auto s = WavSamples(dir.Read("run.wav"));
  auto peak = [&](double fromMs, double toMs) {
    int p = 0;
    // Times become indices at 48 per ms, so 110 ms is sample 5280. The size check keeps the last
    // window inside the recording.
    for (std::size_t i = std::size_t(fromMs * 48); i < std::size_t(toMs * 48) && i < s.size(); ++i)
      p = std::max(p, std::abs(int(s[i])));
    return p;
  };
  EXPECT_EQ(peak(0, 100), std::lround(SpeakerSynth::kAmplitude * 0.3));
  // The window starts 10 ms after the volume was set, as the stretch in progress may still carry
  // the old level.
  EXPECT_EQ(peak(110, 200), 0);
  EXPECT_EQ(peak(210, 300), SpeakerSynth::kAmplitude);
}

}  // namespace
}  // namespace kal
