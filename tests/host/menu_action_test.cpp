// What the host does after the menu's action, on the headless machine: Send Esc is a tap the game
// hears go down and up, and the Letters page's name is typed one PC key after another, Enter last
// (a second name before the first is done lets the key held go up first).
#include "host/menu_action.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/byte_recorder.h"

namespace kal {
namespace {

using test::ByteRecorder;

// The menu on its Letters page with "AB" picked, about to type.
MenuAction PickAB(MachineMenu& menu) {
  menu.Open(Settings{});
  while (!std::string_view(menu.RowAt(menu.Selected()).text.data()).starts_with("Letters"))
    menu.Press(MenuInput::Down);
  menu.Press(MenuInput::Choose);
  menu.Press(MenuInput::Choose);
  menu.Press(MenuInput::Right);
  menu.Press(MenuInput::Choose);
  for (int i = 0; i < 6; ++i) menu.Press(MenuInput::Down);  // to Enter
  return menu.Press(MenuInput::Choose);
}

TEST(MenuActions, SendEscIsATapAndANameIsTypedKeyByKey) {
  HeadlessMachine m;
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  MenuActions actions;
  MachineMenu menu;
  const auto pollFor = [&](uint64_t from, uint64_t us) {
    for (uint64_t t = from; t <= from + us; t += 1000) {
      actions.Poll(m, t);
      m.KeyWaiting();
    }
  };
  actions.Do(m, menu, MenuAction::SendEsc, 0);
  pollFor(0, MenuActions::kSendEscUs - 1000);
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x01})) << "held a tenth of a second";
  pollFor(MenuActions::kSendEscUs, 0);
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x01, 0x81}));

  rec.bytes.clear();
  ASSERT_EQ(PickAB(menu), MenuAction::Type);
  actions.Do(m, menu, MenuAction::Type, 1000000);
  pollFor(1000000, 1000000);
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C}));
  EXPECT_FALSE(actions.Typing());

  // Again, and again before the first is done: A goes up before the new name starts.
  rec.bytes.clear();
  actions.Do(m, menu, MenuAction::Type, 3000000);
  pollFor(3000000, 0);
  actions.Do(m, menu, MenuAction::Type, 3001000);
  pollFor(3001000, 1000000);
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E, 0x9E, 0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C}));
}

}  // namespace
}  // namespace kal
