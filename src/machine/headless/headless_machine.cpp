#include "machine/headless/headless_machine.h"

#include <fstream>
#include <sstream>

namespace kal {

// The script lives in the machine model, shared with the windowed machine; nothing extra here.
struct HeadlessMachine::Script {};

HeadlessMachine::HeadlessMachine(const MachineOptions& options) : MachineHost(options) {
  SetScriptTimeout(true);
}

HeadlessMachine::~HeadlessMachine() = default;

void HeadlessMachine::LoadScript(std::string_view text) {
  LoadInputScript(text);
}

void HeadlessMachine::LoadScriptFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw ScriptError{0, "cannot read " + path};
  std::ostringstream text;
  text << f.rdbuf();
  LoadInputScript(text.str());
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
