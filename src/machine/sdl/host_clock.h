// The windowed machine's clock: CLOCK_MONOTONIC in microseconds since the machine started, and
// precise sleeps to a point on it. Shared by the game's thread and the audio thread (read-only).
#pragma once

#include <cstdint>
#include <ctime>

namespace kal {

class HostClock {
 public:
  HostClock() { clock_gettime(CLOCK_MONOTONIC, &origin_); }
  uint64_t Us() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec - origin_.tv_sec) * 1000000u + uint64_t(now.tv_nsec / 1000) -
           uint64_t(origin_.tv_nsec / 1000);
  }
  // Sleeps until the clock reads us; the kernel's high-resolution timer wakes us within tens of
  // microseconds, so no spinning is needed to keep frames to the millisecond.
  void SleepUntil(uint64_t us) const {
    const uint64_t ns = uint64_t(origin_.tv_nsec / 1000) * 1000 + us * 1000;
    timespec at{origin_.tv_sec + time_t(ns / 1000000000u), long(ns % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
  }

 private:
  timespec origin_{};
};

}  // namespace kal
