// What the host does after the machine menu's action, the same in the window and the browser tab:
// Quit closes the machine as the window's close button does, Send Esc taps the PC's Esc key for
// the game (down now, up a little later, as a key pressed by hand), and Type taps the keys the
// Letters page picked one after another, as the PC's own keys (the player's map plays no part).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/machine_menu.h"
#include "host/menu_overlay.h"

namespace kal {

class MachineHost;

// The player's input to the open menu, the same in both backends. A key: F1 closes (its own
// repeat does nothing), a key awaited by the Keys page is taken, the others by MenuInputOf. Pad
// buttons just pressed (a bit per PadKey): Back and Start close, the rest by MenuInputOfPad. A
// point of the framebuffer (x, y): pointed at, or clicked.
MenuAction MenuKeyDown(MachineMenu& menu, HostKey key, bool repeat);
MenuAction MenuPadsPressed(MachineMenu& menu, uint32_t pressed);
MenuAction MenuPointer(MachineMenu& menu, const MenuLayout& layout, int x, int y, bool click);

class MenuActions {
 public:
  static constexpr uint64_t kSendEscUs = 100000;  // Send Esc holds the key this long
  static constexpr uint64_t kTypeHoldUs = 40000;  // each typed key is held this long, and rests as long

  void Do(MachineHost& machine, const MachineMenu& menu, MenuAction action, uint64_t nowUs);
  // Called as the host polls: Send Esc's key goes up when its time is over, the typed keys go one
  // by one.
  void Poll(MachineHost& machine, uint64_t nowUs);
  bool Typing() const { return typedNext_ < typedCount_ || typedDown_; }

 private:
  uint64_t escUntilUs_ = 0;  // 0: none held
  std::array<HostKey, MachineMenu::kMaxTyped> typed_{};
  std::size_t typedCount_ = 0, typedNext_ = 0;
  bool typedDown_ = false;
  uint64_t typedAtUs_ = 0;  // when the next step of the typing is due
};

}  // namespace kal
