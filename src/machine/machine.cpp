// The machine model's construction and its small services (random numbers, the Ctrl-Break
// flag). Each concern has a file of its own: machine_interrupts.cpp (vectors, ports and the
// delivery inside machine calls), machine_keyboard.cpp (the keyboard controller and the BIOS
// buffer), machine_mouse.cpp (the INT 0x33 driver), machine_timer.cpp (the timer tick, waits,
// frames and presentation), machine_speaker.cpp, machine_files.cpp (the DOS files),
// machine_console.cpp (the console and the stops) and machine_script.cpp (input scripts).
#include "machine/machine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

namespace {

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t ClockSeed() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(wall) ^ (static_cast<uint64_t>(mono) << 17);
}

}  // namespace

Machine::Machine(const MachineOptions& options)
    : impl_(std::make_unique<Impl>(*this, options)), surface_(options.hercules) {
  Impl& s = *impl_;
  s.vectors[kKeyboardVector] = Handler{Impl::BiosHandler, impl_.get()};
  s.vectors[kTickVector] = Handler{Impl::TickNothing, nullptr};
  s.maxX = options.hercules ? 719 : 639;
  s.maxY = options.hercules ? 347 : 199;
  s.mouseX = (s.maxX + 1) / 2;
  s.mouseY = (s.maxY + 1) / 2;
  s.log.reserve(1 << 16);
  s.shown.reserve(720 * 348);
  s.random = options.seed ? *options.seed : ClockSeed();
  s.userDir = options.userDir;
  s.filesInMemory = options.keepNothing;
  if (s.options.fps < 1) s.options.fps = 60;
  s.volume = std::clamp(options.volume, 0, 100);
}

Machine::~Machine() {
  for (OpenFile& f : impl_->files) impl_->Release(f);
  impl_->FinishRecording();
  impl_->SaveRecording();
  if (impl_->lockFd >= 0) ::close(impl_->lockFd);
}

void Machine::SeedRandom() {
  impl_->Enter(kCallCostUs);
  impl_->random = impl_->NextSeed();
}

uint64_t Machine::Impl::NextSeed() {
  uint64_t seed = options.seed ? *options.seed : ClockSeed();
  if (replaying) {
    while (replaySeed < replay.size() && replay[replaySeed].kind != ReplayRecord::Kind::Seed) ++replaySeed;
    if (replaySeed < replay.size()) seed = replay[replaySeed++].value;
  }
  if (recorder) {
    ReplayRecord r;
    r.timeUs = machine.ClockUs();
    r.kind = ReplayRecord::Kind::Seed;
    r.value = seed;
    recorder->Write(r);
  }
  return seed;
}

// SplitMix64, and Lemire's multiply-and-reject for an exactly uniform 0 .. n-1.
uint16_t Machine::RandomBelow(uint16_t n) {
  impl_->Enter(kCallCostUs);
  if (n == 0) return 0;
  const uint32_t threshold = static_cast<uint32_t>(-static_cast<uint32_t>(n)) % n;
  for (;;) {
    const auto x = static_cast<uint32_t>(SplitMix64(impl_->random) >> 32);
    const uint64_t m = uint64_t{x} * n;
    if (static_cast<uint32_t>(m) >= threshold) return static_cast<uint16_t>(m >> 32);
  }
}

void Machine::SetCtrlBreakCheck(bool on) {
  impl_->Enter(kCallCostUs);
  impl_->ctrlBreak = on;
}

bool MachineHost::CtrlBreakCheck() const {
  return impl_->ctrlBreak;
}

}  // namespace kal
