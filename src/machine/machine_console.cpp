// The console and the stops: lines on standard output, the program's exit, and the run-time
// error stop with the game's clean-up before the report.
#include <iomanip>
#include <iostream>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

std::ostream& Machine::Impl::Out() const {
  return options.out ? *options.out : std::cout;
}

std::ostream& Machine::Impl::Err() const {
  return options.err ? *options.err : std::cerr;
}

void Machine::ConsoleWriteLine(std::string_view text) {
  impl_->Enter(kCallCostUs);
  impl_->Out() << text << '\n';
}

void Machine::ExitProgram(int code) {
  impl_->NoteStop(code, true);
  OnStop();
  impl_->Out().flush();
  throw ProgramStop{code};
}

void Machine::RuntimeError(int code, std::string_view operation, std::string_view file) {
  Impl& s = *impl_;
  if (s.stopping) throw ProgramStop{code};  // a failure in the clean-up itself: the first report stands
  s.stopping = true;
  s.NoteStop(code, true);
  if (s.stopHandler.fn) {
    try {
      s.stopHandler.fn(s.stopHandler.ctx);
    } catch (const ProgramStop&) {
    }
  }
  OnStop();
  s.stopping = false;
  s.Out().flush();
  std::ostream& err = s.Err();
  err << "Runtime error " << std::setw(3) << std::setfill('0') << code << std::setfill(' ') << " at "
      << operation;
  if (!file.empty()) err << ' ' << file;
  err << ".\n";
  err.flush();
  throw ProgramStop{code};
}

void Machine::SetStopHandler(Handler handler) {
  impl_->stopHandler = handler;
}

void Machine::SetCloseHandler(Handler handler) {
  impl_->closeHandler = handler;
}

const MachineOptions& MachineHost::Options() const {
  return impl_->options;
}

}  // namespace kal
