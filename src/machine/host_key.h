// Keys of the host keyboard as the machine knows them. One table says everything about a key: its
// name in input scripts and the set-1 scan code the keyboard controller sends for it (grey keys,
// the cursor and navigation block, after a 0xE0 prefix byte). The characters the game reads come
// from those codes, through the BIOS keyboard handler, as on the PC.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kal {

enum class HostKey : uint8_t {
  Esc,
  Space,
  Enter,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  N0,
  N1,
  N2,
  N3,
  N4,
  N5,
  N6,
  N7,
  N8,
  N9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  LShift,
  RShift,
  LCtrl,
  LAlt,
  KP0,
  KP1,
  KP2,
  KP3,
  KP4,
  KP5,
  KP6,
  KP7,
  KP8,
  KP9,
  NumLock,
  Count
};

// A set of keys: those held, those changed.
using HostKeys = std::bitset<static_cast<std::size_t>(HostKey::Count)>;

struct HostKeyInfo {
  HostKey key;
  std::string_view name;  // in input scripts
  uint8_t code;           // the make code; the break code is code | 0x80
  bool grey;              // 0xE0 goes before the make and the break code
};

const HostKeyInfo& HostKeyInfoOf(HostKey key);
// Script name ("Esc", "A", "KP7", ...) to key, without regard to case; false when the name is unknown.
bool HostKeyFromName(std::string_view name, HostKey& key);

}  // namespace kal
