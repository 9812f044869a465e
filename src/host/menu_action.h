// What the host does after the machine menu's action, the same in the window and the browser tab:
// Quit closes the machine as the window's close button does, Send Esc taps the PC's Esc key for
// the game (down now, up a little later, as a key pressed by hand).
#pragma once

#include <cstdint>

#include "host/machine_menu.h"

namespace kal {

class MachineHost;

class MenuActions {
 public:
  static constexpr uint64_t kSendEscUs = 100000;  // Send Esc holds the key this long

  void Do(MachineHost& machine, MenuAction action, uint64_t nowUs);
  // Called as the host polls: Send Esc's key goes up when its time is over.
  void Poll(MachineHost& machine, uint64_t nowUs);

 private:
  uint64_t escUntilUs_ = 0;  // 0: none held
};

}  // namespace kal
