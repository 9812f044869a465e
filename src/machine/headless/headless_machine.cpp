#include "machine/headless/headless_machine.h"

namespace kal {

HeadlessMachine::HeadlessMachine(const MachineOptions& options) : MachineHost(options) {
  SetScriptTimeout(true);
}

uint64_t HeadlessMachine::ClockUs() const {
  return clockUs_;
}
void HeadlessMachine::Advance(uint64_t us) {
  clockUs_ += us;
}
void HeadlessMachine::WaitUntil(uint64_t us) {
  if (us > clockUs_) clockUs_ = us;  // nothing to sleep for: the clock jumps
}
void HeadlessMachine::PollHost() {}     // input comes from the script and the test
void HeadlessMachine::Present(bool) {}  // the machine keeps the shown picture itself
void HeadlessMachine::Idle() {}         // the call's own cost already moved the clock

}  // namespace kal
