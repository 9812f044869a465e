#include "host/web/web_keys.h"

#include <utility>

namespace kal {

namespace {

// The keys whose code is not a letter, digit, function or keypad number.
constexpr std::pair<std::string_view, HostKey> kNamed[] = {
    {"Escape", HostKey::Esc},
    {"Space", HostKey::Space},
    // The PC's keypad Enter gives the same character; the game knows one Enter.
    {"Enter", HostKey::Enter},
    {"NumpadEnter", HostKey::Enter},
    {"Backspace", HostKey::Backspace},
    {"Tab", HostKey::Tab},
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
    {"ShiftLeft", HostKey::LShift},
    {"ShiftRight", HostKey::RShift},
    // One Ctrl and one Alt are enough for the game; the right ones act as the left.
    {"ControlLeft", HostKey::LCtrl},
    {"ControlRight", HostKey::LCtrl},
    {"AltLeft", HostKey::LAlt},
    {"AltRight", HostKey::LAlt},
    {"NumLock", HostKey::NumLock},
};

HostKey Offset(HostKey first, int n) {
  return static_cast<HostKey>(static_cast<int>(first) + n);
}

// The number after a prefix ("Digit7" -> 7), or -1.
int NumberAfter(std::string_view code, std::string_view prefix, int max) {
  if (!code.starts_with(prefix) || code.size() == prefix.size()) return -1;
  int n = 0;
  for (const char c : code.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > max) return -1;
  }
  return n;
}

}  // namespace

std::optional<HostKey> HostKeyFromCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return Offset(HostKey::A, code[3] - 'A');
  if (const int n = NumberAfter(code, "Digit", 9); n >= 0) return Offset(HostKey::N0, n);
  if (const int n = NumberAfter(code, "Numpad", 9); n >= 0) return Offset(HostKey::KP0, n);
  if (const int n = NumberAfter(code, "F", 12); n >= 1) return Offset(HostKey::F1, n - 1);
  for (const auto& [name, key] : kNamed)
    if (code == name) return key;
  return std::nullopt;
}

bool KeepFromBrowser(HostKey key, bool ctrlOrMeta) {
  if (key == HostKey::F11) return true;  // the machine's own fullscreen switch
  if (key == HostKey::F1) return true;   // and its menu, where the browser lets the page have it
  if (key >= HostKey::F1 && key <= HostKey::F12) return false;
  if (ctrlOrMeta) return key == HostKey::LCtrl;
  return true;
}

KeyChord KeyChordOfKey(std::string_view key, bool ctrl, bool alt) {
  return {.label = key.size() == 1 ? key[0] : '\0', .ctrl = ctrl, .alt = alt};
}

}  // namespace kal
