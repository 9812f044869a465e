// The player's map from their keys and pad buttons to the PC's keys: the settings file's lines,
// the keys the game cannot go without, and what reaches the PC through it (auto-fire included).
#include "machine/key_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/byte_recorder.h"

namespace kal {
namespace {

// Names are matched without regard to case, so "z = space" is taken just as "Z = Space" is. The
// parsers return nothing for a line they take and a message for one they refuse. F1 and F11 are
// refused on the player's side, F12 on the PC's side, each with its own wording.
TEST(KeyMapLines, ReadTheScriptsKeyNamesAndRefuseTheMachinesKeys) {
  const struct {
    const char* player;
    const char* pc;
    const char* fault;  // empty: the line is taken
  } keys[] = {
      {"Z", "Space", ""},
      {"z", "space", ""},
      {"KP5", "Enter", ""},
      {"X", "none", ""},
      {"0", "P", ""},
      {"Q", "Blah", "'Blah' is no key"},
      {"Shift", "Space", "'Shift' is no key"},
      {"F1", "Space", "F1 is the machine's own key"},
      {"F11", "Space", "F11 is the machine's own key"},
      {"A", "F12", "F12 is the machine's own key, not the PC's"},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(std::string(c.player) + " = " + c.pc);
    // A fresh map for each case, so one line's mapping cannot hide another's.
    KeyMap map;
    const KeyMap before = map;
    const auto fault = ParseKeyLine(c.player, c.pc, map);
    if (c.fault[0] == '\0') {
      EXPECT_FALSE(fault) << *fault;
      HostKey from{};
      ASSERT_TRUE(HostKeyFromName(c.player, from));
      HostKey to{};
      // "none" is not a key name, so a right side that fails to decode is the case where the key
      // must send nothing: Z = Space gives PcKeyOf(Z) == Space, X = none gives an empty result.
      if (HostKeyFromName(c.pc, to)) {
        EXPECT_EQ(map.PcKeyOf(from), to);
      } else {
        EXPECT_FALSE(map.PcKeyOf(from));
      }
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(*fault, c.fault);
      EXPECT_TRUE(map == before) << "a bad line changes nothing";
    }
  }
  // Pad buttons have names of their own: "A" is a key to ParseKeyLine but no button here.
  const struct {
    const char* button;
    const char* pc;
    const char* fault;
  } pad[] = {
      {"south", "Enter", ""},
      {"North", "Esc", ""},
      {"start", "none", ""},
      {"back", "Esc", "'back' is no pad button"},
      {"A", "Space", "'A' is no pad button"},
      {"west", "F1", "F1 is the machine's own key, not the PC's"},
  };
  for (const auto& c : pad) {
    SCOPED_TRACE(std::string(c.button) + " = " + c.pc);
    KeyMap map;
    const auto fault = ParsePadLine(c.button, c.pc, map);
    EXPECT_EQ(fault.value_or(""), c.fault);
  }
}

// The two writers differ. Keys appear only where they depart from sending themselves, and not in
// the order they were set (Space comes before Z). Pad buttons are all written, even untouched ones
// such as start = P, because a button has no key of its own to fall back on.
TEST(KeyMapLines, WhatIsWrittenReadsBackTheSame) {
  KeyMap map;
  ASSERT_FALSE(ParseKeyLine("Z", "Space", map));
  ASSERT_FALSE(ParseKeyLine("Space", "none", map));
  ASSERT_FALSE(ParseKeyLine("KP8", "Up", map));
  ASSERT_FALSE(ParsePadLine("south", "Enter", map));
  ASSERT_FALSE(ParsePadLine("east", "none", map));
  ASSERT_FALSE(ParsePadLine("north", "S", map));
  EXPECT_EQ(FormatKeyLines(map), "Space = none\nZ = Space\nKP8 = Up\n") << "only what is not itself";
  EXPECT_EQ(
      FormatPadLines(map),
      "south = Enter\neast = none\nwest = none\nnorth = S\nstart = P\nlshoulder = none\nrshoulder = none\n");
  EXPECT_EQ(FormatKeyLines(KeyMap{}), "");
  // Starts as the plain map, which supplies every key FormatKeyLines left out.
  KeyMap back;
  for (const std::string& lines : {FormatKeyLines(map), FormatPadLines(map)}) {
    const bool pad = lines.starts_with("south");
    std::size_t at = 0;
    while (at < lines.size()) {
      // The separator is three characters wide. For "Z = Space" at 0, eq is 1 and end is 9, so the
      // right side is the 5 characters from 4. Each line must end in a newline for the walk to
      // move on.
      const std::size_t eq = lines.find(" = ", at), end = lines.find('\n', at);
      const std::string a = lines.substr(at, eq - at), b = lines.substr(eq + 3, end - eq - 3);
      EXPECT_FALSE(pad ? ParsePadLine(a, b, back) : ParseKeyLine(a, b, back));
      at = end + 1;
    }
  }
  EXPECT_TRUE(back == map);
}

// What counts is what the map sends, not which key sends it: Space = none is fine once Z = Space,
// while Space = Enter still leaves Space missing. Only one missing key is reported at a time.
TEST(KeyMapNeeds, EveryKeyTheGameNeedsFromSomeKeyOfThePlayers) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> lines;
    std::optional<HostKey> missing;
  } cases[] = {
      {"the plain machine", {}, std::nullopt},
      {"Space moved to Z", {{"Space", "none"}, {"Z", "Space"}}, std::nullopt},
      {"Space sends nothing", {{"Space", "none"}}, HostKey::Space},
      {"Space sends Enter", {{"Space", "Enter"}}, HostKey::Space},
      {"S taken for steering", {{"S", "Down"}}, HostKey::S},
      {"Left gone, the keypad's Left is another key", {{"Left", "none"}}, HostKey::Left},
      {"Left on A", {{"Left", "none"}, {"A", "Left"}}, std::nullopt},
      {"Esc and P both gone: Esc first", {{"P", "none"}, {"Esc", "none"}}, HostKey::Esc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyMap map;
    // The order of the edits does not decide the answer: P is removed before Esc, yet Esc is the
    // one reported.
    for (const auto& [a, b] : c.lines) ASSERT_FALSE(ParseKeyLine(a, b, map));
    EXPECT_EQ(MissingNeededKey(map), c.missing);
  }
  EXPECT_EQ(WhyRefused(HostKey::Space), "Nothing would send Space");
}

using test::ByteRecorder;

using Bytes = std::vector<uint8_t>;

TEST(KeyMapOnTheMachine, ThePcHearsTheMappedKeyHeldWhileAnyOfItsKeysHoldsIt) {
  MachineOptions o;
  ASSERT_FALSE(ParseKeyLine("Z", "Space", o.keys));
  ASSERT_FALSE(ParseKeyLine("X", "none", o.keys));
  ASSERT_FALSE(ParseKeyLine("KP8", "Up", o.keys));
  HeadlessMachine m(o);
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});

  // A repeat sends the make code again and a release sends it with the top bit set, so Space is
  // 0x39, 0x39, 0xB9.
  m.HostKeyDown(HostKey::Z);
  m.HostKeyDown(HostKey::Z, true);
  m.HostKeyUp(HostKey::Z);
  EXPECT_EQ(rec.Take(), (Bytes{0x39, 0x39, 0xB9})) << "Z is Space, repeat included";
  m.HostKeyDown(HostKey::X);
  m.HostKeyUp(HostKey::X);
  EXPECT_EQ(rec.Take(), Bytes{}) << "X sends nothing";
  m.HostKeyDown(HostKey::KP8);
  m.HostKeyUp(HostKey::KP8);
  EXPECT_EQ(rec.Take(), (Bytes{0xE0, 0x48, 0xE0, 0xC8})) << "the keypad's 8 as the grey Up";

  // Three holders of one PC key: Z by the map, Space itself and the pad. Only the first press
  // sends a make code and only the last release a break code.
  m.HostKeyDown(HostKey::Z);
  m.HostKeyDown(HostKey::Space);
  m.HostPadKey(HostKey::Space, true);
  m.HostKeyUp(HostKey::Z);
  m.HostKeyUp(HostKey::Space);
  EXPECT_EQ(rec.Take(), (Bytes{0x39})) << "held by the pad still";
  m.HostPadKey(HostKey::Space, false);
  EXPECT_EQ(rec.Take(), (Bytes{0xB9})) << "up with the last that held it";

  // The release must follow the map the press went through. If Z went up as Z (0xAC), the PC would
  // never hear Space released.
  m.HostKeyDown(HostKey::Z);
  KeyMap plain;
  m.SetKeyMap(plain);
  m.HostKeyUp(HostKey::Z);
  m.HostKeyDown(HostKey::Z);
  EXPECT_EQ(rec.Take(), (Bytes{0x39, 0xB9, 0x2C})) << "a key held across a new map goes up as it went down";
  // This release is heard in the next Take: 0x2C with the top bit set is the 0xAC there, and F1
  // and F12 add nothing to it.
  m.HostKeyUp(HostKey::Z);

  m.HostKeyDown(HostKey::F1);
  m.HostPadKey(HostKey::F12, true);
  EXPECT_EQ(rec.Take(), (Bytes{0xAC})) << "the machine's keys never reach the PC";
}

// The game fires on a trigger it saw released for a frame: auto-fire lets Space go at one frame's
// end and presses it at the next, as long as the player holds it, and the PC hears one release.
TEST(KeyMapOnTheMachine, AutoFireReleasesAndPressesSpaceAtEveryFramesEnd) {
  MachineOptions o;
  o.autoFire = true;
  HeadlessMachine m(o);
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  m.EndFrame();
  m.HostKeyDown(HostKey::Space);
  EXPECT_EQ(rec.Take(), Bytes{}) << "a frame's input comes at its end";
  m.EndFrame();
  EXPECT_EQ(rec.Take(), (Bytes{0x39})) << "the press is held a frame before auto-fire lets it go";
  // Bytes are kept per frame, so the test sees one change at each frame's end and not just the
  // right total. The fourth frame leaves Space down on the PC.
  std::vector<Bytes> frames;
  for (int i = 0; i < 4; ++i) {
    m.EndFrame();
    frames.push_back(rec.Take());
  }
  EXPECT_EQ(frames, (std::vector<Bytes>{{0xB9}, {0x39}, {0xB9}, {0x39}}));
  // One more frame puts Space up on the PC while the player still holds it, which sets up the
  // release below.
  m.EndFrame();  // let go
  EXPECT_EQ(rec.Take(), (Bytes{0xB9}));
  m.HostKeyUp(HostKey::Space);
  m.EndFrame();
  EXPECT_EQ(rec.Take(), Bytes{}) << "released by auto-fire already: no second release";
  m.HostKeyDown(HostKey::Space);
  m.SetAutoFire(false);
  m.EndFrame();
  m.EndFrame();
  EXPECT_EQ(rec.Take(), (Bytes{0x39})) << "auto-fire off: held is held";
  // A goes down and Space up before the same frame's end, so both bytes come out there in the
  // order they happened. A is still held and gets no release from auto-fire.
  m.HostKeyDown(HostKey::A);
  m.SetAutoFire(true);
  m.HostKeyUp(HostKey::Space);
  m.EndFrame();
  EXPECT_EQ(rec.Take(), (Bytes{0x1E, 0xB9})) << "nothing but Space, and only while it is held";
}

// Holds of Space under auto-fire with the keyboard's typematic repeats between the frames' ends,
// each at a random place; whatever the order, the PC hears Space up once the player lets go, and
// never up while the player holds it for more than the one frame auto-fire gives.
TEST(KeyMapOnTheMachine, AutoFireLeavesNothingHeldWithTypematicRepeats) {
  MachineOptions o;
  o.autoFire = true;
  HeadlessMachine m(o);
  ByteRecorder rec{&m, {}};
  m.SetVector(kKeyboardVector, Handler{ByteRecorder::Handle, &rec});
  // A fixed seed, so each run plays the same holds and a failing hold number can be found again.
  std::mt19937 rng(28);
  bool pcDown = false;
  // Follows Space as the PC sees it. Masking the top bit matches both 0x39 and 0xB9, and the last
  // one heard decides. The state carries over from hold to hold.
  auto hear = [&] {
    for (uint8_t b : rec.Take())
      if ((b & 0x7F) == 0x39) pcDown = b < 0x80;
  };
  for (int hold = 0; hold < 2000; ++hold) {
    m.HostKeyDown(HostKey::Space);
    // One to six frames, so the player lets go both when auto-fire has Space down and when it has
    // it up.
    const int frames = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < frames; ++f) {
      if (rng() % 2) m.HostKeyDown(HostKey::Space, true);  // a repeat before the frame's end
      m.EndFrame();
      hear();
      // In a hold's last frame this repeat is still waiting when the release comes, so a make code
      // and the final release meet at one frame's end.
      if (rng() % 2) m.HostKeyDown(HostKey::Space, true);  // and one after it
      hear();
    }
    // Two frame ends pass before the check, which leaves room for a release that comes only at the
    // second.
    m.HostKeyUp(HostKey::Space);
    m.EndFrame();
    hear();
    m.EndFrame();
    hear();
    ASSERT_FALSE(pcDown) << "Space still held on the PC after hold " << hold;
  }
}

}  // namespace
}  // namespace kal
