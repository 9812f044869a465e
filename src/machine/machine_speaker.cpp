// The speaker: the timer's channel 2 divisor and the speaker gate, every change stamped with the
// machine time, kept for the recording and handed to the backend.
#include <algorithm>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"
#include "machine/record/wav_file.h"

namespace kal {

// Silence is recorded as divisor 0, but the divisor field keeps the last tone's value, so
// SpeakerDivisor still returns it after SpeakerOff.
void Machine::Impl::SpeakerSet(bool on, uint16_t div) {
  sounding = on;
  if (on) divisor = div;
  const SpeakerChange change{machine.ClockUs(), on ? div : uint16_t{0}};
  if (options.keepSpeakerLog) log.push_back(change);
  machine.OnSpeakerChange(change);
}

void Machine::SpeakerTone(uint16_t hz) {
  impl_->Enter(kSpeakerSlotUs);
  if (hz <= 18) return;  // the divisor would not fit the timer: nothing changes
  // With the PC timer's clock of about 1.19 MHz, 19 Hz gives a divisor near 62,800; 18 Hz would
  // need about 66,300, more than 16 bits hold.
  impl_->SpeakerSet(true, static_cast<uint16_t>(kPitHz / hz));
}

void Machine::SpeakerOff() {
  impl_->Enter(kSpeakerSlotUs);
  if (impl_->sounding) impl_->SpeakerSet(false, 0);
}

std::span<const SpeakerChange> MachineHost::SpeakerLog() const {
  return impl_->log;
}

bool MachineHost::SpeakerSounding() const {
  return impl_->sounding;
}

uint16_t MachineHost::SpeakerDivisor() const {
  return impl_->divisor;
}

bool Machine::Impl::WriteWav(const std::filesystem::path& file) const {
  uint64_t end = lastClockUs;
  if (!log.empty()) end = std::max(end, log.back().timeUs);
  // The starting level is options.volume, which SetVolume leaves alone; later changes come in
  // through volumeLog.
  return WriteSpeakerWav(file, log, end, std::clamp(options.volume, 0, 100), volumeLog);
}

void MachineHost::SetVolume(int percent) {
  Impl& s = *impl_;
  s.volume = std::clamp(percent, 0, 100);
  if (s.options.keepSpeakerLog) s.volumeLog.push_back({s.started ? ClockUs() : 0, s.volume});
}

int MachineHost::Volume() const {
  return impl_->volume;
}

bool MachineHost::WriteWav(const std::filesystem::path& file) const {
  return impl_->WriteWav(file);
}

bool Machine::Impl::SaveRecording() {
  const std::filesystem::path& file = options.wavPath;
  if (file.empty() || recordingSaved) return true;
  // Set before the write, so the file is tried once at most, even when that try fails.
  recordingSaved = true;
  if (WriteWav(file)) return true;
  Err() << kProgramName << ": could not write " << file.string() << "\n";
  return false;
}

bool MachineHost::SaveRecording() {
  // Called first and its result held, so that a failure here does not keep the sound file from
  // being written.
  const bool recorded = impl_->FinishRecording();
  return impl_->SaveRecording() && recorded;
}

}  // namespace kal
