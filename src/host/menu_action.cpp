/*
 * Passes the player's input to the open menu and carries out the action that comes back. Do
 * presses Esc at once or stores the picked keys, and Poll releases Esc and does the typing, so
 * Poll has to keep being called, on the same clock as Do.
 */
#include "host/menu_action.h"

#include <algorithm>

#include "host/pads.h"
#include "machine/machine_host.h"

namespace kal {

MenuAction MenuKeyDown(MachineMenu& menu, HostKey key, bool repeat) {
  // Tested before Capturing, so F1 closes the menu even while a key is awaited and does not reach
  // TakeKey.
  if (key == HostKey::F1) return repeat ? MenuAction::None : MenuAction::Close;
  if (menu.Capturing()) return menu.TakeKey(key);
  if (const auto in = MenuInputOf(key)) return menu.Press(*in);
  return MenuAction::None;
}

MenuAction MenuPadsPressed(MachineMenu& menu, uint32_t pressed) {
  for (int b = 0; b < static_cast<int>(PadKey::Count); ++b) {
    if (((pressed >> b) & 1u) == 0) continue;
    const auto key = static_cast<PadKey>(b);
    if (PadClosesMenu(key)) return MenuAction::Close;
    if (const auto in = MenuInputOfPad(key)) {
      const MenuAction a = menu.Press(*in);
      // The first action ends the loop, and buttons with higher bits in the same reading are
      // dropped.
      if (a != MenuAction::None) return a;
    }
  }
  return MenuAction::None;
}

MenuAction MenuPointer(MachineMenu& menu, const MenuLayout& layout, int x, int y, bool click) {
  if (click) return menu.Click(layout.RowAt(x, y), layout.OnBar(x), layout.ColumnAt(x));
  menu.Point(layout.RowAt(x, y));
  return MenuAction::None;
}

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
      // A name typed again before the last was done: its key held now goes up first.
      if (typedDown_) machine.HostPadKey(typed_[typedNext_], false);
      // Copied because the span points into the menu's own array, while Poll reads the keys later.
      const auto keys = menu.Typed();
      typedCount_ = std::min(keys.size(), typed_.size());
      std::copy_n(keys.begin(), typedCount_, typed_.begin());
      typedNext_ = 0;
      typedDown_ = false;
      typedAtUs_ = nowUs;
      break;
    }
    case MenuAction::SendGame:  // the backend's: it knows where the game goes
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
    // The index moves on at the release, so until then Do can find the held key. Asked for at 0
    // and polled on time, the first key is down from 0 to 40000 and the second from 80000.
    machine.HostPadKey(typed_[typedNext_++], false);
    typedDown_ = false;
  } else {
    machine.HostPadKey(typed_[typedNext_], true);
    typedDown_ = true;
  }
  typedAtUs_ = nowUs + kTypeHoldUs;
}

}  // namespace kal
