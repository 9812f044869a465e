// The windowed machine's clock: CLOCK_MONOTONIC in microseconds since the machine started, and
// precise sleeps to a point on it. Shared by the game's thread and the audio thread (read-only).
// The game's thread may move it: held back by the time the machine stood still (so the pause
// never happened as far as the machine can tell), or skipped on past time spent loading.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace kal {

class HostClock {
 public:
  HostClock() { clock_gettime(CLOCK_MONOTONIC, &origin_); }
  uint64_t Us() const { return uint64_t(int64_t(Raw()) - offset_.load(std::memory_order_relaxed)); }
  // Sleeps until the clock reads us; the kernel's high-resolution timer wakes us within tens of
  // microseconds, so no spinning is needed to keep frames to the millisecond.
  void SleepUntil(uint64_t us) const {
    const int64_t raw = int64_t(us) + offset_.load(std::memory_order_relaxed);
    const uint64_t ns = uint64_t(origin_.tv_nsec / 1000) * 1000 + uint64_t(raw > 0 ? raw : 0) * 1000;
    timespec at{origin_.tv_sec + time_t(ns / 1000000000u), long(ns % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
  }
  // The clock reads us less from now on (never more than has passed since the start).
  void Hold(uint64_t us) { offset_.fetch_add(int64_t(us), std::memory_order_relaxed); }
  // The clock reads us more from now on.
  void Skip(uint64_t us) { offset_.fetch_sub(int64_t(us), std::memory_order_relaxed); }

 private:
  uint64_t Raw() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec - origin_.tv_sec) * 1000000u + uint64_t(now.tv_nsec / 1000) -
           uint64_t(origin_.tv_nsec / 1000);
  }
  timespec origin_{};
  std::atomic<int64_t> offset_{0};
};

}  // namespace kal
