/*
 * Holds the fixed table that ties a host key to its script name, its scan code and whether a 0xE0
 * prefix goes with it, and answers lookups in both directions. Going from key to row is plain
 * indexing by the enum's value, so the rows must stand in the enum's order, which is checked while
 * compiling. Going from name to key is a search through the same rows. Nothing here changes at run
 * time, so the lookups need no setup.
 */
#include "machine/host_key.h"

#include <cstddef>
#include <iterator>

#include "machine/dos_services.h"

namespace kal {

namespace {

// The last column separates keys that share a code. Left and KP4 both have 0x4B: Left goes out as
// E0 4B, which the BIOS handler stores as a key without a character, while a bare 4B with Num Lock
// on and no Shift or Alt becomes '4'. A wrong flag would therefore turn a cursor key into a digit.
constexpr HostKeyInfo kHostKeys[] = {
    {HostKey::Esc, "Esc", 0x01, false},
    {HostKey::Space, "Space", 0x39, false},
    {HostKey::Enter, "Enter", 0x1C, false},
    {HostKey::Backspace, "Backspace", 0x0E, false},
    {HostKey::Tab, "Tab", 0x0F, false},
    {HostKey::Left, "Left", 0x4B, true},
    {HostKey::Right, "Right", 0x4D, true},
    {HostKey::Up, "Up", 0x48, true},
    {HostKey::Down, "Down", 0x50, true},
    {HostKey::Home, "Home", 0x47, true},
    {HostKey::End, "End", 0x4F, true},
    {HostKey::PgUp, "PgUp", 0x49, true},
    {HostKey::PgDn, "PgDn", 0x51, true},
    {HostKey::Ins, "Ins", 0x52, true},
    {HostKey::Del, "Del", 0x53, true},
    {HostKey::A, "A", 0x1E, false},
    {HostKey::B, "B", 0x30, false},
    {HostKey::C, "C", 0x2E, false},
    {HostKey::D, "D", 0x20, false},
    {HostKey::E, "E", 0x12, false},
    {HostKey::F, "F", 0x21, false},
    {HostKey::G, "G", 0x22, false},
    {HostKey::H, "H", 0x23, false},
    {HostKey::I, "I", 0x17, false},
    {HostKey::J, "J", 0x24, false},
    {HostKey::K, "K", 0x25, false},
    {HostKey::L, "L", 0x26, false},
    {HostKey::M, "M", 0x32, false},
    {HostKey::N, "N", 0x31, false},
    {HostKey::O, "O", 0x18, false},
    {HostKey::P, "P", 0x19, false},
    {HostKey::Q, "Q", 0x10, false},
    {HostKey::R, "R", 0x13, false},
    {HostKey::S, "S", 0x1F, false},
    {HostKey::T, "T", 0x14, false},
    {HostKey::U, "U", 0x16, false},
    {HostKey::V, "V", 0x2F, false},
    {HostKey::W, "W", 0x11, false},
    {HostKey::X, "X", 0x2D, false},
    {HostKey::Y, "Y", 0x15, false},
    {HostKey::Z, "Z", 0x2C, false},
    {HostKey::N0, "0", 0x0B, false},
    {HostKey::N1, "1", 0x02, false},
    {HostKey::N2, "2", 0x03, false},
    {HostKey::N3, "3", 0x04, false},
    {HostKey::N4, "4", 0x05, false},
    {HostKey::N5, "5", 0x06, false},
    {HostKey::N6, "6", 0x07, false},
    {HostKey::N7, "7", 0x08, false},
    {HostKey::N8, "8", 0x09, false},
    {HostKey::N9, "9", 0x0A, false},
    {HostKey::F1, "F1", 0x3B, false},
    {HostKey::F2, "F2", 0x3C, false},
    {HostKey::F3, "F3", 0x3D, false},
    {HostKey::F4, "F4", 0x3E, false},
    {HostKey::F5, "F5", 0x3F, false},
    {HostKey::F6, "F6", 0x40, false},
    {HostKey::F7, "F7", 0x41, false},
    {HostKey::F8, "F8", 0x42, false},
    {HostKey::F9, "F9", 0x43, false},
    {HostKey::F10, "F10", 0x44, false},
    {HostKey::F11, "F11", 0x57, false},
    {HostKey::F12, "F12", 0x58, false},
    {HostKey::LShift, "LShift", 0x2A, false},
    {HostKey::RShift, "RShift", 0x36, false},
    {HostKey::LCtrl, "LCtrl", 0x1D, false},
    {HostKey::LAlt, "LAlt", 0x38, false},
    // The keypad's own codes, shared with the grey block, which tells itself apart by the prefix.
    {HostKey::KP0, "KP0", 0x52, false},
    {HostKey::KP1, "KP1", 0x4F, false},
    {HostKey::KP2, "KP2", 0x50, false},
    {HostKey::KP3, "KP3", 0x51, false},
    {HostKey::KP4, "KP4", 0x4B, false},
    {HostKey::KP5, "KP5", 0x4C, false},
    {HostKey::KP6, "KP6", 0x4D, false},
    {HostKey::KP7, "KP7", 0x47, false},
    {HostKey::KP8, "KP8", 0x48, false},
    {HostKey::KP9, "KP9", 0x49, false},
    {HostKey::NumLock, "NumLock", 0x45, false},
};

// Row k describes key k: a key is its own index into the table.
constexpr bool EveryKeyInItsRow() {
  // The size is compared first, so a key added to the enum without a row fails here; the loop then
  // catches rows that are swapped or repeated.
  if (std::size(kHostKeys) != static_cast<std::size_t>(HostKey::Count)) return false;
  for (std::size_t i = 0; i < std::size(kHostKeys); ++i)
    if (kHostKeys[i].key != static_cast<HostKey>(i)) return false;
  return true;
}
static_assert(EveryKeyInItsRow(), "the key table lists every HostKey once, in the enum's order");

}  // namespace

// The key must be a real one: HostKey::Count would index one past the last row. The reference
// points into the static table and stays valid for the whole run.
const HostKeyInfo& HostKeyInfoOf(HostKey key) {
  return kHostKeys[static_cast<std::size_t>(key)];
}

// Names are taken without regard to case ("esc", "pgdn"), so a hand-written script is forgiving.
bool HostKeyFromName(std::string_view name, HostKey& key) {
  for (const HostKeyInfo& k : kHostKeys) {
    // Whole names are compared, so "F1" does not stop at "F10", and "1" is the main row's key
    // while the keypad's needs "KP1".
    if (SameIgnoringCase(name, k.name)) {
      key = k.key;
      return true;
    }
  }
  // An unknown name leaves key as the caller had it.
  return false;
}

}  // namespace kal
