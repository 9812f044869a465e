// The machine without a window or audio device: a virtual clock that moves only inside machine
// calls (to the next frame deadline at EndFrame, by the delay in DelayMs, by the speaker slot, by
// 10 us for every other call), input from a script or from the test, the speaker captured. After a
// script's last action the run ends with status 124 60 s later.
#pragma once

#include <cstdint>

#include "machine/machine_host.h"

namespace kal {

class HeadlessMachine : public MachineHost {
 public:
  explicit HeadlessMachine(const MachineOptions& options = {});

 protected:
  uint64_t ClockUs() const override;
  void Advance(uint64_t us) override;
  void WaitUntil(uint64_t us) override;
  void PollHost() override;
  void Present(bool frameEnd) override;
  void Idle() override;

 private:
  uint64_t clockUs_ = 0;
};

}  // namespace kal
