// The machine clock of a backend on real time, the same for the window and the browser tab. Real
// time passes by itself, but every machine call still occupies at least its slot of machine time,
// so that a burst of speaker clicks has the length it has on the PC however fast the host runs it:
// the clock reads real time or the floor the slots have pushed it to, whichever is later. It may
// run a little ahead of real time (the lead); beyond that the host rests until real time has
// caught up half of it.
//
// The virtual clock (a scripted run in the tab, a recorded or replayed run in the window) keeps
// the headless machine's clock instead: only the slots and the waits move it, real time only paces
// it, so the run is the headless run, and one that fell behind real time (a slow host) catches up
// in its waits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kal {

class MachineClock {
 public:
  static constexpr uint64_t kLeadUs = 4000;  // how far the machine clock may run ahead of real time
  // On the steady clock a polling game runs every pass the headless machine would; it runs them in
  // bursts this far ahead of real time and rests in between.
  static constexpr uint64_t kSteadyLeadUs = 20000;
  // A game that polls calls a hundred thousand times a second of machine time (a call is 10 µs of
  // it); on the steady clock the host is looked at once in this much of it. What came is heard at
  // the call that looks, and a recording keeps that call's time, so its replay hears it there too.
  static constexpr uint64_t kSteadyLookUs = 1000;

  explicit MachineClock(bool virtualClock = false, uint64_t leadUs = kLeadUs)
      : virtual_(virtualClock), leadUs_(leadUs) {}

  // From machine time 0 on the virtual clock (a script loaded before the run).
  void StartVirtual(uint64_t leadUs) {
    virtual_ = true;
    leadUs_ = leadUs;
    floorUs_ = 0;
  }
  bool Virtual() const { return virtual_; }
  uint64_t LeadUs() const { return leadUs_; }

  uint64_t Read(uint64_t realUs) const { return virtual_ ? floorUs_ : std::max(realUs, floorUs_); }
  // The slots' floor: on the virtual clock, the clock itself.
  uint64_t Floor() const { return floorUs_; }

  // A call's cost; the real time to rest until when the clock ran too far ahead.
  std::optional<uint64_t> Advance(uint64_t realUs, uint64_t us) {
    Move(realUs, us);
    if (floorUs_ > realUs + leadUs_) return floorUs_ - leadUs_ / 2;
    return std::nullopt;
  }
  // A file call's cost: loading takes no real time, so real time is to be taken as caught up at
  // once; returns by how much the host's real clock should skip on.
  uint64_t AdvanceFile(uint64_t realUs, uint64_t us) {
    Move(realUs, us);
    return floorUs_ > realUs ? floorUs_ - realUs : 0;
  }
  // A wait until us is over (real time reached it): the virtual clock jumps there.
  void WaitedUntil(uint64_t us) {
    if (virtual_) floorUs_ = std::max(floorUs_, us);
  }
  // A wait until us that the host's news cut short at realUs: the virtual clock moves to that
  // moment (at least a microsecond on, so that the machine hears what came, and never past us),
  // which a recording keeps as the time of the input; the next call looks at the host.
  void NewsCame(uint64_t realUs, uint64_t us) {
    if (!virtual_) return;
    floorUs_ = std::max(floorUs_, std::min(us, std::max(realUs, floorUs_ + 1)));
    lookedUs_ = UINT64_MAX;
  }
  // Whether a call looks at the host now: always on real time; on the virtual clock once a
  // kSteadyLookUs (and at the first call after news).
  bool LookDue() {
    if (!virtual_ || BetweenLooks(0)) return !virtual_;
    lookedUs_ = floorUs_;
    return true;
  }
  // Whether a call of us on the virtual clock ends before the next look: it needs no look at real
  // time either (the lead is many looks long).
  bool BetweenLooks(uint64_t us) const {
    return virtual_ && floorUs_ >= lookedUs_ && floorUs_ + us < lookedUs_ + kSteadyLookUs;
  }

 private:
  void Move(uint64_t realUs, uint64_t us) {
    floorUs_ = (virtual_ ? floorUs_ : std::max(realUs, floorUs_)) + us;
  }

  bool virtual_;
  uint64_t leadUs_;
  uint64_t floorUs_ = 0;
  uint64_t lookedUs_ = UINT64_MAX;  // the virtual clock's last look at the host
};

}  // namespace kal
