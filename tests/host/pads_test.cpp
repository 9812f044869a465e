// The pads' rules both backends read: what a pad's buttons and sticks hold for the PC, Back's
// press for the menu, the right stick's motion at its one rate and step cap, and the menu's
// buttons. Plain data in, plain data out.
#include "host/pads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kal {
namespace {

PadState Pad(std::initializer_list<PadKey> held, int leftX = 0, int leftY = 0) {
  PadState s;
  s.present = true;
  for (PadKey k : held) s.Hold(k);
  s.leftX = leftX, s.leftY = leftY;
  return s;
}

std::vector<HostKey> Keys(const HostKeys& held) {
  std::vector<HostKey> out;
  for (std::size_t k = 0; k < held.size(); ++k)
    if (held[k]) out.push_back(HostKey(k));
  return out;
}

TEST(Pads, ButtonsAndTheLeftStickHoldThePcKeysOfTheMap) {
  KeyMap swapped;
  swapped.pad[std::size_t(PadButton::South)] = HostKey::Enter;
  swapped.pad[std::size_t(PadButton::East)] = std::nullopt;
  const struct {
    const char* name;
    std::vector<PadState> pads;
    KeyMap map;
    std::vector<HostKey> held;
  } cases[] = {
      {"south Space, east Enter, Start P",
       {Pad({PadKey::South, PadKey::East, PadKey::Start})},
       {},
       {HostKey::Enter, HostKey::Space, HostKey::P}},
      {"the player's map", {Pad({PadKey::South, PadKey::East})}, swapped, {HostKey::Enter}},
      {"the D-pad's diagonal", {Pad({PadKey::Up, PadKey::Left})}, {}, {HostKey::Up, HostKey::Left}},
      {"the left stick past its press point", {Pad({}, -20000, 20000)}, {}, {HostKey::Left, HostKey::Down}},
      {"inside the dead zone", {Pad({}, 9000, -9000)}, {}, {}},
      {"Back and the triggers are no keys of the game's",
       {Pad({PadKey::Back, PadKey::LeftTrigger, PadKey::Guide})},
       {},
       {}},
      {"two pads at once, an absent one between",
       {Pad({PadKey::Left}), PadState{}, Pad({PadKey::South})},
       {},
       {HostKey::Left, HostKey::Space}},
      {"an absent pad holds nothing",
       {[] {
         PadState s = Pad({PadKey::South});
         s.present = false;
         return s;
       }()},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PadReader r;
    std::vector<HostKey> want = c.held;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Keys(r.Read(c.pads, c.map, 0).held), want);
  }
}

TEST(Pads, BacksPressIsTheMenusOnceAndButtonsPressedAreSeenOnce) {
  PadReader r;
  const KeyMap map;
  const PadState back = Pad({PadKey::Back});
  EXPECT_TRUE(r.Read({&back, 1}, map, 0).menuWanted);
  EXPECT_FALSE(r.Read({&back, 1}, map, 1000).menuWanted) << "held, not pressed again";
  const PadState south = Pad({PadKey::South, PadKey::Down});
  const auto pressed = r.Read({&south, 1}, map, 2000).pressed;
  EXPECT_EQ(pressed, (1u << int(PadKey::South)) | (1u << int(PadKey::Down)));
  EXPECT_EQ(r.Read({&south, 1}, map, 3000).pressed, 0u);
  // Closed by south, the menu leaves south held: no shot of the game's until it is let go.
  r.Hush();
  EXPECT_FALSE(r.Read({&south, 1}, map, 4000).held.any());
  const PadState none = Pad({});
  r.Read({&none, 1}, map, 5000);
  EXPECT_TRUE(r.Read({&south, 1}, map, 6000).held.test(std::size_t(HostKey::Space)));
  EXPECT_EQ(MenuInputOfPad(PadKey::South), MenuInput::Choose);
  EXPECT_EQ(MenuInputOfPad(PadKey::East), MenuInput::Back);
  EXPECT_EQ(MenuInputOfPad(PadKey::Up), MenuInput::Up);
  EXPECT_EQ(MenuInputOfPad(PadKey::Start), std::nullopt);
  EXPECT_TRUE(PadClosesMenu(PadKey::Back) && PadClosesMenu(PadKey::Start) && !PadClosesMenu(PadKey::South));
}

// Full tilt moves the mouse kMousePixelsPerSecond, in whole pixels with the fractions kept; one
// reading after a long wait moves it for kPadStepMaxUs at most.
TEST(Pads, TheRightStickMovesTheMouseAtOneRateWithOneStepCap) {
  PadReader r;
  const KeyMap map;
  PadState s = Pad({});
  s.rightX = 32767;
  s.rightY = -32767;
  r.Restart(0);
  int dx = 0, dy = 0;
  for (uint64_t t = 1000; t <= 1000000; t += 1000) {  // a second, read every millisecond
    const auto m = r.Read({&s, 1}, map, t);
    dx += m.dx, dy += m.dy;
  }
  EXPECT_NEAR(dx, kMousePixelsPerSecond, 1);
  EXPECT_NEAR(dy, -kMousePixelsPerSecond, 1);
  const auto late = r.Read({&s, 1}, map, 5000000);  // four seconds later
  EXPECT_EQ(late.dx, int(kMousePixelsPerSecond * double(kPadStepMaxUs) / 1e6));
}

}  // namespace
}  // namespace kal
