// The browser's key codes as the machine's keys, and which keys the page keeps from the browser.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace kal {
namespace {

TEST(WebKeys, CodesNameTheKeysByTheirPlace) {
  const struct {
    const char* code;
    HostKey key;
  } cases[] = {
      // The ends of each numbered run, where a table is off by one.
      {"KeyA", HostKey::A},
      {"KeyZ", HostKey::Z},
      {"Digit0", HostKey::N0},
      {"Digit1", HostKey::N1},
      {"Digit9", HostKey::N9},
      {"F1", HostKey::F1},
      {"F10", HostKey::F10},
      {"F12", HostKey::F12},
      {"Numpad0", HostKey::KP0},
      {"Numpad9", HostKey::KP9},
      // The grey keys, which the machine sends after 0xE0.
      {"ArrowLeft", HostKey::Left},
      {"ArrowRight", HostKey::Right},
      {"ArrowUp", HostKey::Up},
      {"ArrowDown", HostKey::Down},
      {"Home", HostKey::Home},
      {"End", HostKey::End},
      {"PageUp", HostKey::PgUp},
      {"PageDown", HostKey::PgDn},
      {"Insert", HostKey::Ins},
      {"Delete", HostKey::Del},
      // One Enter, one Ctrl, one Alt, as in the window.
      {"Enter", HostKey::Enter},
      {"NumpadEnter", HostKey::Enter},
      {"ControlRight", HostKey::LCtrl},
      {"AltRight", HostKey::LAlt},
      {"ShiftRight", HostKey::RShift},
      {"Escape", HostKey::Esc},
      {"Space", HostKey::Space},
  };
  for (const auto& c : cases) {
    const auto key = HostKeyFromCode(c.code);
    ASSERT_TRUE(key.has_value()) << c.code;
    EXPECT_EQ(*key, c.key) << c.code;
  }
}

TEST(WebKeys, KeysThePcDoesNotHaveAreNone) {
  for (const char* code : {"", "Key", "KeyAA", "Keya", "Digit", "Digit10", "F0", "F13", "F1x", "Fn",
                           "Numpad10", "NumpadAdd", "MetaLeft", "ContextMenu", "IntlBackslash"})
    EXPECT_FALSE(HostKeyFromCode(code).has_value()) << code;
}

TEST(WebKeys, EveryKeyAScriptCanNameComesFromSomeCode) {
  std::string codes[] = {"Escape",    "Space",      "Enter",       "Backspace", "Tab",
                         "ArrowLeft", "ArrowRight", "ArrowUp",     "ArrowDown", "Home",
                         "End",       "PageUp",     "PageDown",    "Insert",    "Delete",
                         "ShiftLeft", "ShiftRight", "ControlLeft", "AltLeft",   "NumLock"};
  bool reached[static_cast<int>(HostKey::Count)] = {};
  for (const std::string& code : codes) reached[static_cast<int>(*HostKeyFromCode(code))] = true;
  for (char c = 'A'; c <= 'Z'; ++c)
    reached[static_cast<int>(*HostKeyFromCode(std::string("Key") + c))] = true;
  for (int n = 0; n <= 9; ++n) {
    reached[static_cast<int>(*HostKeyFromCode("Digit" + std::to_string(n)))] = true;
    reached[static_cast<int>(*HostKeyFromCode("Numpad" + std::to_string(n)))] = true;
  }
  for (int n = 1; n <= 12; ++n)
    reached[static_cast<int>(*HostKeyFromCode(std::string("F").append(std::to_string(n))))] = true;
  for (int k = 0; k < static_cast<int>(HostKey::Count); ++k) EXPECT_TRUE(reached[k]) << "host key " << k;
}

TEST(WebKeys, TheBrowserKeepsItsFunctionKeysAndShortcuts) {
  const struct {
    HostKey key;
    bool ctrlOrMeta;
    bool kept;
  } cases[] = {
      {HostKey::Space, false, true},  // would scroll the page
      {HostKey::Down, false, true},  {HostKey::Backspace, false, true}, {HostKey::Tab, false, true},
      {HostKey::F11, false, true},  // the machine's fullscreen, not the browser's
      {HostKey::F1, false, true},   // the machine's menu
      {HostKey::F5, false, false},   {HostKey::F12, false, false},      {HostKey::F2, false, false},
      {HostKey::R, true, false},  // Ctrl+R reloads
      {HostKey::LCtrl, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepFromBrowser(c.key, c.ctrlOrMeta), c.kept) << static_cast<int>(c.key) << " " << c.ctrlOrMeta;
}

// The volume keys by what the key shows, with Ctrl and not Alt (AltGr chords type characters).
TEST(WebKeys, TheVolumeKeysAreCtrlMinusPlusAndZero) {
  const struct {
    const char* key;
    bool ctrl, alt;
    std::optional<MachineKey> want;
  } cases[] = {
      {"-", true, false, MachineKey::VolumeDown}, {"+", true, false, MachineKey::VolumeUp},
      {"=", true, false, MachineKey::VolumeUp},   {"0", true, false, MachineKey::Mute},
      {"-", false, false, std::nullopt},          {"-", true, true, std::nullopt},
      {"9", true, false, std::nullopt},           {"Minus", true, false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MachineKeyOf(KeyChordOfKey(c.key, c.ctrl, c.alt)), c.want) << c.key << " " << c.ctrl;
  EXPECT_EQ(VolumeAfter(VolumeKey::Up, 95), 100);
  EXPECT_EQ(VolumeAfter(VolumeKey::Down, 5), 0);
  EXPECT_EQ(VolumeAfter(VolumeKey::Mute, 70), 0);
}

}  // namespace
}  // namespace kal
