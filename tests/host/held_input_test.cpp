// The input the window and the browser tab share: keys held by the keyboard and the pads, the
// pointer taken and given back, and everything let go when the host loses the keyboard. Driven on
// the headless machine: what the game hears are the scan-code bytes on interrupt 0x09 and the
// mouse driver's answers.
#include "host/held_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/byte_recorder.h"

namespace kal {
namespace {

using test::ByteRecorder;

HostKeys Holding(std::initializer_list<HostKey> keys) {
  HostKeys held;
  for (HostKey k : keys) held.set(std::size_t(k));
  return held;
}

TEST(HeldKeys, TheGameHearsAKeyWhileTheKeyboardOrAPadHoldsItAndLetsGoOfAllOfIt) {
  const auto kb = [](HostKey k, bool down, bool repeat = false) {
    return [=](HeldKeys& keys) { keys.Keyboard(k, down, repeat); };
  };
  const auto pads = [](HostKeys held) { return [=](HeldKeys& keys) { keys.Pads(held); }; };
  const auto releaseAll = [](HeldKeys& keys) { keys.ReleaseAll(); };
  using Step = std::function<void(HeldKeys&)>;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint8_t> bytes;  // keys changed together go in the key table's order
  } cases[] = {
      {"a press and a release", {kb(HostKey::Space, true), kb(HostKey::Space, false)}, {0x39, 0xB9}},
      {"the keyboard's repeat sends the make code again",
       {kb(HostKey::Space, true), kb(HostKey::Space, true, true), kb(HostKey::Space, false)},
       {0x39, 0x39, 0xB9}},
      {"a second press without the repeat is no new make code",
       {kb(HostKey::Space, true), kb(HostKey::Space, true), kb(HostKey::Space, false)},
       {0x39, 0xB9}},
      {"a release the game never heard go down", {kb(HostKey::A, false)}, {}},
      {"keyboard and pad on one key: down once, up when both let go",
       {kb(HostKey::Space, true), pads(Holding({HostKey::Space})), kb(HostKey::Space, false), pads({})},
       {0x39, 0xB9}},
      {"a pad's diagonal holds two keys",
       {pads(Holding({HostKey::Up, HostKey::Left})), pads({})},
       {0xE0, 0x4B, 0xE0, 0x48, 0xE0, 0xCB, 0xE0, 0xC8}},
      {"losing the keyboard lets go of everything, once",
       {kb(HostKey::A, true), pads(Holding({HostKey::Left})), releaseAll, kb(HostKey::A, false), pads({})},
       {0x1E, 0xE0, 0x4B, 0xE0, 0xCB, 0x9E}},
      {"after letting go the pads are read afresh",
       {pads(Holding({HostKey::Left})), releaseAll, pads(Holding({HostKey::Left}))},
       {0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x4B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessMachine m;
    ByteRecorder rec{&m, {}};
    m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
    HeldKeys keys(m);
    for (const Step& step : c.steps) {
      step(keys);
      m.KeyWaiting();  // a machine call: the input is delivered
      keys.Looked();   // and the game looks twice before the next step, as a person types
      keys.Looked();
    }
    EXPECT_EQ(rec.bytes, c.bytes);
  }
}

// A tap on a touch screen or a key pressed by a test is often 0 ms long: its release waits until
// the game has looked twice since the press, and a tap again meanwhile is a new keystroke.
TEST(HeldKeys, ATapOfNoTimeIsHeldUntilTheGameHasLookedAndATapAgainIsANewKeystroke) {
  HeadlessMachine m;
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  HeldKeys keys(m);
  const auto deliver = [&] {
    keys.Poll();
    m.KeyWaiting();
  };
  keys.Keyboard(HostKey::A, true, false);
  keys.Keyboard(HostKey::A, false, false);
  deliver();
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E})) << "the press alone";
  keys.Looked();
  deliver();
  EXPECT_EQ(rec.bytes.size(), 1u) << "delivered by the first look, not yet seen";
  keys.Keyboard(HostKey::A, true, false);  // the second A of "AARON"
  keys.Keyboard(HostKey::A, false, false);
  deliver();
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E, 0x1E})) << "a new make code, its release still kept";
  keys.Looked();
  keys.Looked();
  deliver();
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E, 0x1E, 0x9E}));
  keys.Keyboard(HostKey::B, true, false);
  keys.Keyboard(HostKey::B, false, false);
  keys.ReleaseAll();  // the focus lost: the kept release goes at once, and only once
  keys.Looked();
  keys.Looked();
  deliver();
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x1E, 0x1E, 0x9E, 0x30, 0xB0}));
}

struct Mouse {
  uint16_t buttons = 0;
  int x = 0, y = 0;
};
Mouse Read(Machine& m) {
  RegisterBlock r{.ax = 3};
  m.SoftwareInterrupt(kMouseVector, r);
  return {r.bx, int(r.cx), int(r.dx)};
}

TEST(Pointer, TheClickThatTakesThePointerIsTheMachinesAndTheMiddleButtonGivesItBack) {
  HeadlessMachine m;
  RegisterBlock reset{.ax = 0};
  m.SoftwareInterrupt(kMouseVector, reset);
  Pointer p(m);
  // Not captured: the click takes the pointer, and neither it nor its release is a shot.
  EXPECT_EQ(p.Button(MachineButton(0), true), Pointer::Wish::Take);
  p.Captured(true);
  EXPECT_EQ(Read(m).buttons, 0);
  EXPECT_EQ(p.Button(MachineButton(0), false), Pointer::Wish::None);
  EXPECT_EQ(Read(m).buttons, 0);
  // Captured: left and right reach the game as bits 0 and 1.
  p.Button(MachineButton(0), true);
  EXPECT_EQ(Read(m).buttons, 1);
  p.Button(MachineButton(2), true);
  EXPECT_EQ(Read(m).buttons, 3);
  p.Looked();  // the game has seen it
  p.Looked();
  p.Button(MachineButton(2), false);
  EXPECT_EQ(Read(m).buttons, 1);
  // The middle button gives the pointer back; what the game held goes up with it.
  EXPECT_EQ(p.Button(MachineButton(1), true), Pointer::Wish::GiveBack);
  p.Captured(false);
  EXPECT_EQ(Read(m).buttons, 0);
  EXPECT_EQ(p.Button(MachineButton(1), false), Pointer::Wish::None);
  EXPECT_EQ(p.Button(MachineButton(0), false), Pointer::Wish::None);
  EXPECT_EQ(Read(m).buttons, 0) << "the left button's release after the give-back is nobody's";
  EXPECT_EQ(MachineButton(3), -1);
  EXPECT_EQ(p.Button(-1, true), Pointer::Wish::None);
}

// The page's own controls: a finger's tap on the picture is the left button and its drag the
// mouse's motion, the game's without the pointer taken; the tap lasts until the game has looked.
TEST(Pointer, AFingersTapAndDragAreTheGamesWithoutTheCaptureAndTheTapIsHeldUntilSeen) {
  HeadlessMachine m;
  RegisterBlock reset{.ax = 0};
  m.SoftwareInterrupt(kMouseVector, reset);
  const Mouse centre = Read(m);
  Pointer p(m);
  p.Scale({1280, 800}, {640, 200});
  p.Press(0, true);
  p.Press(0, false);
  p.Poll();
  EXPECT_EQ(Read(m).buttons, 1) << "a tap of no time is still down";
  p.Looked();
  p.Looked();
  p.Poll();
  EXPECT_EQ(Read(m).buttons, 0);
  p.Drag(20, 40);
  EXPECT_EQ(Read(m).x - centre.x, 10);
  EXPECT_EQ(Read(m).y - centre.y, 10);
  p.Scale({1280, 800}, {640, 200});  // the same size again keeps the fractions
  p.Drag(1, 3);
  p.Drag(1, 1);
  EXPECT_EQ(Read(m).x - centre.x, 11);
  EXPECT_EQ(Read(m).y - centre.y, 11);
}

TEST(Pointer, MotionReachesTheGameOnlyWhileCapturedInEmulatedPixels) {
  HeadlessMachine m;
  RegisterBlock reset{.ax = 0};
  m.SoftwareInterrupt(kMouseVector, reset);
  const Mouse centre = Read(m);
  Pointer p(m);
  p.Scale({1280, 800}, {640, 200});  // two window pixels across, four down, to one of the screen's
  p.Move(100, 100);
  EXPECT_EQ(Read(m).x, centre.x);
  p.Captured(true);
  p.Move(21, 41);
  p.Move(1, 3);  // the fractions add up
  const Mouse moved = Read(m);
  EXPECT_EQ(moved.x - centre.x, 11);
  EXPECT_EQ(moved.y - centre.y, 11);
  p.Captured(false);
  p.Move(100, 100);
  EXPECT_EQ(Read(m).x, moved.x);
}

}  // namespace
}  // namespace kal
