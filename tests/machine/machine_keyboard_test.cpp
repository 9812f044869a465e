// The machine's keyboard: host keys as scan-code bytes on interrupt 0x09, and the power-on BIOS
// handler's characters in the 15-key buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/byte_recorder.h"

namespace kal {
namespace {

using test::ByteRecorder;

// The program wants typed characters while it reads the buffer with the power-on handler in
// place; reading it with its own handler installed, or not reading it for a while, is no such wait.
TEST(TypedKeys, AreWantedWhileTheProgramReadsTheBufferWithThePowerOnHandler) {
  // The answer depends on two things, a recent read of the buffer and the handler on the keyboard
  // vector, and the steps below change one at a time.
  HeadlessMachine m;
  EXPECT_FALSE(m.WaitsForTypedKeys()) << "nothing read yet";
  // Called for its side effect: asking whether a key waits counts as reading the buffer, even when
  // it is empty.
  m.KeyWaiting();
  EXPECT_TRUE(m.WaitsForTypedKeys());
  m.DelayMs(200);
  EXPECT_FALSE(m.WaitsForTypedKeys()) << "the wait is over";
  // Taken before the vector is replaced, because the last step has to put this same handler back.
  const Handler bios = m.GetVector(kKeyboardVector);
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  // A read just as fresh as the first one, so only the handler can explain the different answer.
  m.KeyWaiting();
  EXPECT_FALSE(m.WaitsForTypedKeys()) << "the program's own handler: keys, not characters";
  m.SetVector(kKeyboardVector, bios);
  m.KeyWaiting();
  EXPECT_TRUE(m.WaitsForTypedKeys());
}

// The break code is the make code with the top bit set, and a grey key puts 0xE0 before both. The
// prefix alone tells Left (0xE0, 0x4B) from the keypad's 4 (0x4B), so losing it would turn one key
// into the other.
TEST(HostKeys, BecomeSetOneBytesWithThePrefixOnGreyKeys) {
  HeadlessMachine m;
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  const struct {
    HostKey key;
    std::vector<uint8_t> down, up;
  } cases[] = {
      {HostKey::Esc, {0x01}, {0x81}},
      {HostKey::Space, {0x39}, {0xB9}},
      {HostKey::Enter, {0x1C}, {0x9C}},
      {HostKey::Backspace, {0x0E}, {0x8E}},
      {HostKey::Tab, {0x0F}, {0x8F}},
      {HostKey::A, {0x1E}, {0x9E}},
      {HostKey::S, {0x1F}, {0x9F}},
      {HostKey::P, {0x19}, {0x99}},
      {HostKey::Z, {0x2C}, {0xAC}},
      {HostKey::N0, {0x0B}, {0x8B}},
      {HostKey::N1, {0x02}, {0x82}},
      {HostKey::F2, {0x3C}, {0xBC}},
      {HostKey::F10, {0x44}, {0xC4}},
      {HostKey::LShift, {0x2A}, {0xAA}},
      {HostKey::RShift, {0x36}, {0xB6}},
      {HostKey::LCtrl, {0x1D}, {0x9D}},
      {HostKey::LAlt, {0x38}, {0xB8}},
      {HostKey::NumLock, {0x45}, {0xC5}},
      {HostKey::KP7, {0x47}, {0xC7}},
      {HostKey::KP8, {0x48}, {0xC8}},
      {HostKey::KP4, {0x4B}, {0xCB}},
      {HostKey::KP6, {0x4D}, {0xCD}},
      {HostKey::KP2, {0x50}, {0xD0}},
      {HostKey::KP3, {0x51}, {0xD1}},
      {HostKey::KP0, {0x52}, {0xD2}},
      {HostKey::Left, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {HostKey::Right, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {HostKey::Up, {0xE0, 0x48}, {0xE0, 0xC8}},
      {HostKey::Down, {0xE0, 0x50}, {0xE0, 0xD0}},
      {HostKey::Home, {0xE0, 0x47}, {0xE0, 0xC7}},
      {HostKey::End, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {HostKey::PgUp, {0xE0, 0x49}, {0xE0, 0xC9}},
      {HostKey::PgDn, {0xE0, 0x51}, {0xE0, 0xD1}},
      {HostKey::Ins, {0xE0, 0x52}, {0xE0, 0xD2}},
      {HostKey::Del, {0xE0, 0x53}, {0xE0, 0xD3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // One machine and one recorder serve the whole table, so the bytes of the key before must go
    // first.
    rec.bytes.clear();
    m.HostKeyDown(c.key);
    m.HostKeyDown(c.key, true);  // auto-repeat: the make code again
    m.HostKeyUp(c.key);
    EXPECT_TRUE(rec.bytes.empty()) << "nothing arrives outside a machine call";
    // The machine call that lets the queued bytes through to the handler; its answer does not
    // matter here.
    m.KeyWaiting();
    // Down, repeat, up. For Left that is 0xE0 0x4B, 0xE0 0x4B, 0xE0 0xCB, the prefix coming again
    // with each code.
    std::vector<uint8_t> expected = c.down;
    expected.insert(expected.end(), c.down.begin(), c.down.end());
    expected.insert(expected.end(), c.up.begin(), c.up.end());
    EXPECT_EQ(rec.bytes, expected);
  }
}

// Alt itself still reaches the program as 0x38 and 0xB8, since it is an ordinary key until Enter
// joins it. Both halves of the Enter pressed under Alt are held back; a lone 0x9C would be a
// release without a press.
TEST(HostKeys, FullscreenScreenshotAndMenuKeysNeverReachTheProgram) {
  HeadlessMachine m;
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  m.HostKeyDown(HostKey::F11);
  m.HostKeyUp(HostKey::F11);
  m.HostKeyDown(HostKey::F1);
  m.HostKeyUp(HostKey::F1);
  m.HostKeyDown(HostKey::LAlt);
  m.HostKeyDown(HostKey::Enter);  // Alt+Enter: fullscreen
  m.HostKeyUp(HostKey::Enter);
  m.HostKeyUp(HostKey::LAlt);
  m.HostKeyDown(HostKey::Enter);  // Enter alone is the game's again
  m.KeyWaiting();
  EXPECT_EQ(rec.bytes, (std::vector<uint8_t>{0x38, 0xB8, 0x1C}));
}

TEST(HostKeys, ScriptNamesAreTheKeysNames) {
  const struct {
    const char* name;
    HostKey key;
  } cases[] = {
      {"Esc", HostKey::Esc}, {"PgDn", HostKey::PgDn}, {"pgdn", HostKey::PgDn}, {"0", HostKey::N0},
      {"9", HostKey::N9},    {"F12", HostKey::F12},   {"KP5", HostKey::KP5},   {"NumLock", HostKey::NumLock},
      {"q", HostKey::Q}};
  for (const auto& c : cases) {
    // Left unset, so the name has to be taken before the value is compared.
    HostKey k;
    ASSERT_TRUE(HostKeyFromName(c.name, k)) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
  }
  HostKey k;
  for (const char* bad : {"", "Escape", "F13", "KP", "AB", "Shift"})
    EXPECT_FALSE(HostKeyFromName(bad, k)) << bad;
}

// Everything ReadNextKey gives while keys are waiting.
std::vector<int> Drain(Machine& m) {
  // ReadNextKey waits when there is nothing to read, so KeyWaiting is asked before each call. It
  // also answers yes between the two halves of a key without a character, so both halves land in
  // the list.
  std::vector<int> out;
  while (m.KeyWaiting()) out.push_back(m.ReadNextKey());
  return out;
}

// F2 gives two entries, 0 and 0x3C, where a letter gives one. Ctrl with a letter gives its place
// in the alphabet, so C is 3. Num Lock changes the keypad only: the grey Up still gives 0 and
// 0x48.
TEST(BiosKeyboard, TurnsKeysIntoCharactersByShiftAndLocks) {
  using K = HostKey;
  struct Step {
    K key;
    bool down;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> chars;
  } cases[] = {
      {"a letter", {{K::A, true}, {K::A, false}}, {'a'}},
      {"shifted", {{K::LShift, true}, {K::A, true}, {K::LShift, false}, {K::B, true}}, {'A', 'b'}},
      {"right shift too", {{K::RShift, true}, {K::Z, true}}, {'Z'}},
      {"digits and their shifted signs",
       {{K::N1, true}, {K::N0, true}, {K::LShift, true}, {K::N2, true}},
       {'1', '0', '@'}},
      {"space, Enter, Backspace, Esc, Tab",
       {{K::Space, true}, {K::Enter, true}, {K::Backspace, true}, {K::Esc, true}, {K::Tab, true}},
       {' ', 13, 8, 27, 9}},
      {"auto-repeat types again", {{K::S, true}, {K::S, true}, {K::S, true}}, {'s', 's', 's'}},
      {"keys without a character: 0 then the scan code",
       {{K::F2, true}, {K::Left, true}, {K::PgDn, true}, {K::Del, true}},
       {0, 0x3C, 0, 0x4B, 0, 0x51, 0, 0x53}},
      {"keypad without Num Lock moves", {{K::KP8, true}, {K::KP1, true}}, {0, 0x48, 0, 0x4F}},
      {"keypad with Num Lock types digits",
       {{K::NumLock, true}, {K::NumLock, false}, {K::KP8, true}, {K::KP0, true}, {K::Up, true}},
       {'8', '0', 0, 0x48}},
      {"Ctrl with a letter", {{K::LCtrl, true}, {K::C, true}}, {3}},
      {"Alt with a letter", {{K::LAlt, true}, {K::X, true}}, {0, 0x2D}},
      {"releases and shifts alone give nothing", {{K::LShift, true}, {K::LShift, false}, {K::Q, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so a lock or a held Shift does not carry over.
    HeadlessMachine m;
    // All the steps are queued before the first read. Shift therefore has to be followed byte by
    // byte: in "shifted" it is up again before reading starts, yet the first letter is 'A' and the
    // second 'b'.
    for (const Step& s : c.steps) s.down ? m.HostKeyDown(s.key) : m.HostKeyUp(s.key);
    EXPECT_EQ(Drain(m), c.chars);
    EXPECT_EQ(m.BiosBufferCount(), 0u);
  }
}

TEST(BiosKeyboard, CapsLockTurnsLettersOnlyAndShiftUndoesIt) {
  // A letter is a capital when just one of Caps Lock and Shift is on. Caps Lock stays on after its
  // release (0xBA), so 0x1E gives 'A', and gives 'a' once Shift (0x2A) is down. The digit 0x02
  // stays '1' throughout.
  HeadlessMachine m;
  for (uint8_t b : std::initializer_list<uint8_t>{0x3A, 0xBA, 0x1E, 0x02, 0x2A, 0x1E, 0xAA})
    m.HostKeyByte(b);  // Caps, a, 1, Shift+a
  EXPECT_EQ(Drain(m), (std::vector<int>{'A', '1', 'a'}));
}

TEST(BiosKeyboard, HoldsFifteenKeysAndDropsTheRest) {
  HeadlessMachine m;
  // Presses without releases, each one typing a character. A full buffer keeps the oldest and
  // turns away the newest, so the 15 kept run from 'a' to 'a', and the F2 after them is lost too.
  for (int i = 0; i < 20; ++i) m.HostKeyDown(i % 2 ? HostKey::B : HostKey::A);
  m.HostKeyDown(HostKey::F2);
  // The keys reach the buffer during this call, so the count is taken after it.
  m.KeyWaiting();
  EXPECT_EQ(m.BiosBufferCount(), 15u);
  const std::vector<int> chars = Drain(m);
  ASSERT_EQ(chars.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(chars[i], i % 2 ? 'b' : 'a');
  // Room again: a key without a character takes one place and gives two answers.
  m.HostKeyDown(HostKey::F2);
  m.KeyWaiting();
  EXPECT_EQ(m.BiosBufferCount(), 1u);
  EXPECT_EQ(m.ReadNextKey(), 0);
  // The place is not used up by the 0: the scan code is still to come, and KeyWaiting has to say
  // so or a reader would miss it.
  EXPECT_TRUE(m.KeyWaiting());
  EXPECT_EQ(m.ReadNextKey(), 0x3C);
  EXPECT_FALSE(m.KeyWaiting());
}

// The script's 700 is in milliseconds. Ticks are about 55 ms apart, so a wait that only looked at
// each tick would overshoot the 0.1 ms allowed here.
TEST(BiosKeyboard, ReadNextKeyWaitsForAKey) {
  HeadlessMachine m;
  m.LoadInputScript("at 700 key K tap\n");
  EXPECT_EQ(m.ReadNextKey(), 'k');
  EXPECT_GE(m.NowUs(), 700000u);
  EXPECT_LT(m.NowUs(), 700100u) << "woken when the key came, not at the next tick";
}

// A tick handler that makes machine calls of its own while keys and ticks are due: nothing nests.
struct Nesting {
  Machine* m;
  int depth = 0, deepest = 0, ticks = 0, keys = 0;
  static void Tick(void* ctx) {
    auto& n = *static_cast<Nesting*>(ctx);
    n.Enter();
    // Each machine call in here is a point where a waiting key or tick could be delivered. If one
    // were, Enter would find depth already at 1 and record 2.
    n.m->SpeakerTone(440);
    n.m->KeyWaiting();
    n.m->PortOut(0x20, 0x20);
    RegisterBlock r;
    r.ax = 3;
    n.m->SoftwareInterrupt(kMouseVector, r);
    n.m->SpeakerOff();
    ++n.ticks;
    --n.depth;
  }
  static void Key(void* ctx) {
    auto& n = *static_cast<Nesting*>(ctx);
    n.Enter();
    n.m->PortIn(0x60);
    n.m->SpeakerTone(880);
    ++n.keys;
    --n.depth;
  }
  // Counts the handler being entered, so a handler that interrupts nothing records 1.
  void Enter() { deepest = std::max(deepest, ++depth); }
};

TEST(Interrupts, AreDeliveredInsideMachineCallsOnlyAndNeverNested) {
  HeadlessMachine m;
  Nesting n{&m};
  m.SetVector(kTickVector, Handler{Nesting::Tick, &n});
  m.SetVector(kKeyboardVector, Handler{Nesting::Key, &n});
  // The same make code fifty times, all queued before any machine call, so the delay below starts
  // with a full backlog.
  for (int i = 0; i < 50; ++i) m.HostKeyByte(0x1E);
  m.DelayMs(1000);
  EXPECT_EQ(n.keys, 50);
  // The PC's timer ticks about 18.2 times a second, which makes 18 whole ticks in 1000 ms.
  EXPECT_EQ(n.ticks, 18);
  // Exactly 1 shows that handlers ran and that neither kind interrupted itself or the other.
  EXPECT_EQ(n.deepest, 1);
}

}  // namespace
}  // namespace kal
