// Script names of the host keys.
#include <cctype>
#include <cstddef>

#include "machine/dos_services.h"
#include "machine/machine.h"

namespace kal {

namespace {

// In HostKey order.
constexpr std::string_view kNames[] = {
    "Esc",  "Space", "Enter", "Backspace", "Tab",    "Left",    "Right", "Up",  "Down", "Home", "End", "PgUp",
    "PgDn", "Ins",   "Del",   "A",         "B",      "C",       "D",     "E",   "F",    "G",    "H",   "I",
    "J",    "K",     "L",     "M",         "N",      "O",       "P",     "Q",   "R",    "S",    "T",   "U",
    "V",    "W",     "X",     "Y",         "Z",      "0",       "1",     "2",   "3",    "4",    "5",   "6",
    "7",    "8",     "9",     "F1",        "F2",     "F3",      "F4",    "F5",  "F6",   "F7",   "F8",  "F9",
    "F10",  "F11",   "F12",   "LShift",    "RShift", "LCtrl",   "LAlt",  "KP0", "KP1",  "KP2",  "KP3", "KP4",
    "KP5",  "KP6",   "KP7",   "KP8",       "KP9",    "NumLock",
};
static_assert(std::size(kNames) == static_cast<std::size_t>(HostKey::Count));

}  // namespace

// Names are taken without regard to case ("esc", "pgdn"), so a hand-written script is forgiving.
bool HostKeyFromName(std::string_view name, HostKey& key) {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (SameIgnoringCase(name, kNames[i])) {
      key = static_cast<HostKey>(i);
      return true;
    }
  }
  return false;
}

}  // namespace kal
