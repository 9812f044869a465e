/*
 * Feeds the game's keyboard handler on a headless machine, first with raw scan-code bytes and then
 * with host keys, and reads the flags back as one string of names. The fixture notes the power-on
 * handler and installs the game's own; each test then queues input and makes a machine call before
 * it looks, since nothing arrives earlier. Later tests swap the vector between the two handlers,
 * and run WaitForClick against timed input scripts on the machine's clock.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "platform/mouse.h"

namespace kal {
namespace {

// The held flags by name, in KeyState order: "Left Up".
std::string Held(const KeyState& k) {
  // The table's order fixes the order of names in the result, not the order of pressing: Enter, S
  // and P held give "Enter S P" whichever went down first. Expected strings must follow it.
  const std::pair<const char*, uint8_t> flags[] = {
      {"Right", k.keyRight}, {"Left", k.keyLeft},   {"Up", k.keyUp},       {"Down", k.keyDown},
      {"Esc", k.keyEsc},     {"Space", k.keySpace}, {"Enter", k.keyEnter}, {"S", k.keyS},
      {"P", k.keyP},         {"PgDn", k.keyPgDn},   {"End", k.keyEnd},     {"PgUp", k.keyPgUp},
      {"Home", k.keyHome}};
  std::string out;
  for (const auto& [name, value] : flags) {
    // A flag must be exactly 0 or 1. A handler that counted presses would reach 3 on auto-repeat
    // and get this text, which matches no expected string.
    if (value > 1) return "bad flag value";
    if (value) out.append(out.empty() ? "" : " ").append(name);
  }
  return out;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the install, which replaces the vector; afterwards this is the only independent
    // record to compare the saved handler with.
    powerOnHandler = m.GetVector(kKeyboardVector);
    InstallKeyboardHandler(g);
  }
  // Queued bytes reach the handler at the next machine call.
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.HostKeyByte(b);
    m.KeyWaiting();
  }
  // Called for its side effect of handing over pending keys; the answer is dropped.
  void Deliver() { m.KeyWaiting(); }

  HeadlessMachine m;
  // Built on m, so it must stay declared after it: members are constructed in order of
  // declaration.
  Game g{m};
  Handler powerOnHandler;
};

TEST_F(KeyboardTest, InstallKeepsTheSystemHandlerAndPutsOursOnTheVector) {
  EXPECT_EQ(g.systemKeyboardHandler, powerOnHandler);
  // A handler is a function together with its context, so this also checks that the vector carries
  // this very Game.
  EXPECT_EQ(g.gameKeyboardHandler, (Handler{KeyboardHandler, &g}));
  EXPECT_EQ(m.GetVector(kKeyboardVector), g.gameKeyboardHandler);
  EXPECT_EQ(Held(g.keys), "");
}

struct ByteCase {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* held;
};

TEST_F(KeyboardTest, FlagsFollowMakeAndBreakBytes) {
  // A release is the key's make code with the top bit set: Left is 0x4B down and 0xCB up. An empty
  // string means no watched flag is set at the end.
  const ByteCase cases[] = {
      {"two keys held together", {0x4B, 0x48}, "Left Up"},
      {"a release clears only its own flag", {0x4B, 0x48, 0xCB}, "Up"},
      {"auto-repeat keeps the key held", {0x39, 0x39, 0x39}, "Space"},
      {"a break for a key never pressed", {0xB9}, ""},
      {"grey Right: prefix then the keypad code", {0xE0, 0x4D}, "Right"},
      {"grey Right released", {0xE0, 0x4D, 0xE0, 0xCD}, ""},
      {"grey Home and keypad Home drive one flag", {0x47, 0xE0, 0x47, 0xE0, 0xC7}, ""},
      {"the prefix alone", {0xE0}, ""},
      {"S with Shift held", {0x2A, 0x1F}, "S"},
      {"Shift released, S still held", {0x2A, 0x1F, 0xAA}, "S"},
      {"unwatched keys: A, F1, Ctrl, Alt, 0x60", {0x1E, 0x3B, 0x1D, 0x38, 0x60}, ""},
      {"every watched key",
       {0x4D, 0x4B, 0x48, 0x50, 0x01, 0x39, 0x1C, 0x1F, 0x19, 0x51, 0x4F, 0x49, 0x47},
       "Right Left Up Down Esc Space Enter S P PgDn End PgUp Home"},
      {"every watched key pressed and released",
       {0x4D, 0x4B, 0x48, 0x50, 0x01, 0x39, 0x1C, 0x1F, 0x19, 0x51, 0x4F, 0x49, 0x47,
        0xCD, 0xCB, 0xC8, 0xD0, 0x81, 0xB9, 0x9C, 0x9F, 0x99, 0xD1, 0xCF, 0xC9, 0xC7},
       ""},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetKeyboardHandler(g, g.gameKeyboardHandler);  // each case from all keys released
    // The whole case is queued first and handed over at once, so the handler must take the bytes
    // one by one and in order.
    for (uint8_t b : c.bytes) m.HostKeyByte(b);
    Deliver();
    EXPECT_EQ(Held(g.keys), c.held);
  }
  // Nothing was passed on to the system: its buffer stayed empty throughout.
  EXPECT_EQ(m.BiosBufferCount(), 0u);
  EXPECT_FALSE(m.KeyWaiting());
}

TEST_F(KeyboardTest, GreyAndKeypadKeysOfTheHostDriveTheSameFlags) {
  struct HostCase {
    HostKey grey, keypad;
    const char* held;
  };
  const HostCase cases[] = {
      {HostKey::Right, HostKey::KP6, "Right"}, {HostKey::Left, HostKey::KP4, "Left"},
      {HostKey::Up, HostKey::KP8, "Up"},       {HostKey::Down, HostKey::KP2, "Down"},
      {HostKey::PgDn, HostKey::KP3, "PgDn"},   {HostKey::End, HostKey::KP1, "End"},
      {HostKey::PgUp, HostKey::KP9, "PgUp"},   {HostKey::Home, HostKey::KP7, "Home"},
  };
  // The second pass runs with Num Lock switched on by one press and release, and it stays on for
  // all eight pairs.
  for (bool numLock : {false, true}) {
    if (numLock) {
      m.HostKeyDown(HostKey::NumLock);
      m.HostKeyUp(HostKey::NumLock);
    }
    for (const HostCase& c : cases) {
      SCOPED_TRACE(std::string(c.held) + (numLock ? " with Num Lock" : ""));
      m.HostKeyDown(c.grey);
      Deliver();
      EXPECT_EQ(Held(g.keys), c.held);
      // The grey release and the keypad press go in together, so the one flag is cleared and then
      // set again; taken in the wrong order it would end at 0.
      m.HostKeyUp(c.grey);
      m.HostKeyDown(c.keypad);
      Deliver();
      EXPECT_EQ(Held(g.keys), c.held);
      m.HostKeyUp(c.keypad);
      Deliver();
      EXPECT_EQ(Held(g.keys), "");
    }
  }
  // Shift is held as well but has no name in the table, so only the other three may show.
  m.HostKeyDown(HostKey::LShift);
  m.HostKeyDown(HostKey::S);
  m.HostKeyDown(HostKey::Enter);
  m.HostKeyDown(HostKey::P);
  Deliver();
  EXPECT_EQ(Held(g.keys), "Enter S P");
}

TEST_F(KeyboardTest, SwitchingHandlersClearsTheFlagsAndRoutesKeysToTheBuffer) {
  m.HostKeyDown(HostKey::Space);
  Deliver();
  ASSERT_EQ(Held(g.keys), "Space");

  SetKeyboardHandler(g, g.systemKeyboardHandler);
  EXPECT_EQ(m.GetVector(kKeyboardVector), powerOnHandler);
  EXPECT_EQ(Held(g.keys), "");
  // These keys should land in the system's buffer instead. Only a count above zero is asked for,
  // not how many entries each key makes.
  m.HostKeyDown(HostKey::A);
  m.HostKeyUp(HostKey::A);
  m.HostKeyDown(HostKey::Left);
  Deliver();
  EXPECT_EQ(Held(g.keys), "") << "flags stay 0 while the system handler is in";
  EXPECT_GT(m.BiosBufferCount(), 0u);
  FlushKeyboard(g);
  EXPECT_EQ(m.BiosBufferCount(), 0u);
  EXPECT_FALSE(m.KeyWaiting());

  // Space is still down across the switch back: it reads released until the keyboard repeats it.
  SetKeyboardHandler(g, g.gameKeyboardHandler);
  Deliver();
  EXPECT_EQ(Held(g.keys), "");
  m.HostKeyDown(HostKey::Space, true);
  Deliver();
  EXPECT_EQ(Held(g.keys), "Space");
}

class WaitForClickTest : public KeyboardTest {
 protected:
  // The clock is the machine's own, so the result compares directly with the script's times.
  // Division rounds down: 600,999 us gives 600.
  uint64_t WaitMs() {
    WaitForClick(g);
    return m.NowUs() / 1000;
  }
};

TEST_F(WaitForClickTest, AHeldSpaceMustBeReleasedAndPressedAgain) {
  m.HostKeyDown(HostKey::Space);
  Deliver();
  // Space is already down when the wait begins, so returning at once would give a time below 600;
  // the release at 300 alone must not end it either.
  m.LoadInputScript("at 300 key Space up\nat 600 key Space down\n");
  EXPECT_GE(WaitMs(), 600u);
  EXPECT_EQ(g.keys.keySpace, 1) << "returns while the key is still held";
}

TEST_F(WaitForClickTest, EndsOnlyOnceEscSpaceAndTheButtonAreAllUpThenOneGoesDown) {
  m.HostKeyDown(HostKey::Esc);
  Deliver();
  // Something is held right up to 600: Esc until 300, the button from 200 to 500, Space from 400
  // to 600. So the presses at 200 and 400 don't count, and the first that does is the button at
  // 800.
  m.LoadInputScript(
      "at 200 mouse left down\n"
      "at 300 key Esc up\n"
      "at 400 key Space down\n"
      "at 500 mouse left up\n"
      "at 600 key Space up\n"
      "at 700 key A down\n"  // not one of the three
      "at 800 mouse left down\n");
  EXPECT_GE(WaitMs(), 800u);
  EXPECT_TRUE(MouseLeftButton(g));
}

TEST_F(WaitForClickTest, EscEndsTheWaitToo) {
  // Nothing is held at the start, so the first press is enough.
  m.LoadInputScript("at 250 key Esc down\n");
  EXPECT_GE(WaitMs(), 250u);
  EXPECT_EQ(Held(g.keys), "Esc");
}

}  // namespace
}  // namespace kal
