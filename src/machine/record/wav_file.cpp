/*
 * Renders a time-ordered list of speaker changes into a WAV file. The sample count comes from the
 * end time first, so the header is written once with its final sizes. Samples follow in short
 * chunks, each rendered after the synth has received the changes and volume due in it.
 */
#include "machine/record/wav_file.h"

#include <memory>

#include "machine/record/capture_file.h"
#include "machine/record/speaker_synth.h"

namespace kal {

namespace {

// Splitting by shifts puts the low byte first on any host: 0x1234 is written as 34 12.
void Put16(CaptureFile& f, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  f.Write(b, 2);
}
void Put32(CaptureFile& f, uint32_t v) {
  Put16(f, static_cast<uint16_t>(v & 0xFFFF));
  Put16(f, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool WriteSpeakerWav(const std::filesystem::path& file, std::span<const SpeakerChange> changes,
                     uint64_t endUs, int volume, std::span<const VolumeChange> volumeChanges) {
  constexpr uint32_t kRate = SpeakerSynth::kSampleRate;
  constexpr std::size_t kChunk = 480;  // 10 ms: a whole number of microseconds per chunk
  const uint64_t total = endUs * kRate / 1000000;
  if (total * 2 > 0xFFFFFF00ull) return false;  // beyond what a WAV file can hold
  CaptureFile f(file);
  f.Write("RIFF", 4);
  // Counts the bytes after this field: 36 of header plus two per sample, so one second at 48 kHz
  // gives 96036.
  Put32(f, static_cast<uint32_t>(36 + total * 2));
  f.Write("WAVEfmt ", 8);
  Put32(f, 16);
  Put16(f, 1);  // PCM
  Put16(f, 1);  // mono
  Put32(f, kRate);
  Put32(f, kRate * 2);
  Put16(f, 2);
  Put16(f, 16);
  f.Write("data", 4);
  Put32(f, static_cast<uint32_t>(total * 2));

  auto synth = std::make_unique<SpeakerSynth>();
  synth->SetVolume(volume);
  int16_t samples[kChunk];
  std::size_t next = 0, nextVolume = 0;
  for (uint64_t s = 0; s < total; s += kChunk) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, total - s));
    const uint64_t startUs = s * 1000000 / kRate;
    // The end is exclusive: a change at 10000 us belongs to the second chunk. When Change returns
    // false, next stays put and the same entry is offered again with the next chunk.
    const uint64_t endChunkUs = (s + n) * 1000000 / kRate;
    while (next < changes.size() && changes[next].timeUs < endChunkUs && synth->Change(changes[next])) ++next;
    while (nextVolume < volumeChanges.size() && volumeChanges[nextVolume].timeUs < endChunkUs)
      synth->SetVolume(volumeChanges[nextVolume++].percent);
    synth->Render(startUs, std::span<int16_t>(samples, n));
    char bytes[kChunk * 2];
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<char>(v & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    f.Write(bytes, n * 2);
  }
  return f.Finish();
}

}  // namespace kal
