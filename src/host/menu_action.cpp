#include "host/menu_action.h"

#include <algorithm>

#include "machine/machine_host.h"

namespace kal {

void MenuActions::Do(MachineHost& machine, const MachineMenu& menu, MenuAction action, uint64_t nowUs) {
  switch (action) {
    case MenuAction::Quit:
      machine.HostClose();
      break;
    case MenuAction::SendEsc:
      machine.HostPadKey(HostKey::Esc, true);
      escUntilUs_ = nowUs + kSendEscUs;
      break;
    case MenuAction::Type: {
      const auto keys = menu.Typed();
      typedCount_ = std::min(keys.size(), typed_.size());
      std::copy_n(keys.begin(), typedCount_, typed_.begin());
      typedNext_ = 0;
      typedDown_ = false;
      typedAtUs_ = nowUs;
      break;
    }
    case MenuAction::None:
    case MenuAction::Close:
      break;
  }
}

void MenuActions::Poll(MachineHost& machine, uint64_t nowUs) {
  if (escUntilUs_ != 0 && nowUs >= escUntilUs_) {
    machine.HostPadKey(HostKey::Esc, false);
    escUntilUs_ = 0;
  }
  if (!Typing() || nowUs < typedAtUs_) return;
  if (typedDown_) {
    machine.HostPadKey(typed_[typedNext_++], false);
    typedDown_ = false;
  } else {
    machine.HostPadKey(typed_[typedNext_], true);
    typedDown_ = true;
  }
  typedAtUs_ = nowUs + kTypeHoldUs;
}

}  // namespace kal
