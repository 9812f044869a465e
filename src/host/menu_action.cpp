#include "host/menu_action.h"

#include "machine/machine_host.h"

namespace kal {

void MenuActions::Do(MachineHost& machine, MenuAction action, uint64_t nowUs) {
  switch (action) {
    case MenuAction::Quit:
      machine.HostClose();
      break;
    case MenuAction::SendEsc:
      machine.HostPadKey(HostKey::Esc, true);
      escUntilUs_ = nowUs + kSendEscUs;
      break;
    case MenuAction::None:
    case MenuAction::Close:
      break;
  }
}

void MenuActions::Poll(MachineHost& machine, uint64_t nowUs) {
  if (escUntilUs_ == 0 || nowUs < escUntilUs_) return;
  machine.HostPadKey(HostKey::Esc, false);
  escUntilUs_ = 0;
}

}  // namespace kal
