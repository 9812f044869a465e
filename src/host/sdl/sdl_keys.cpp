/*
 * SDL's keys are looked up in two ways: by position, through an array built from kSdlKeys at
 * compile time, and by the symbol on the key, for the volume chords. The event handler asks for
 * the volume chord first on a key press and goes on to the position lookup when there is none.
 * Both give an empty optional for a key they do not know. The table is the one place to edit for a
 * new key; the array and the check that no HostKey is left out follow from it.
 */
#include "host/sdl/sdl_keys.h"

#include <array>
#include <cstddef>

namespace kal {

namespace {

struct SdlKey {
  HostKey key;
  SDL_Scancode code;
};

// Every PC key and the host keys that act as it. The PC's keypad Enter gives the same character
// as the main one, and the game knows one Enter; one Ctrl and one Alt are enough for the game, so
// the right ones act as the left.
constexpr SdlKey kSdlKeys[] = {
    {HostKey::Esc, SDL_SCANCODE_ESCAPE},
    {HostKey::Space, SDL_SCANCODE_SPACE},
    {HostKey::Enter, SDL_SCANCODE_RETURN},
    {HostKey::Enter, SDL_SCANCODE_RETURN2},
    {HostKey::Enter, SDL_SCANCODE_KP_ENTER},
    {HostKey::Backspace, SDL_SCANCODE_BACKSPACE},
    {HostKey::Tab, SDL_SCANCODE_TAB},
    {HostKey::Left, SDL_SCANCODE_LEFT},
    {HostKey::Right, SDL_SCANCODE_RIGHT},
    {HostKey::Up, SDL_SCANCODE_UP},
    {HostKey::Down, SDL_SCANCODE_DOWN},
    {HostKey::Home, SDL_SCANCODE_HOME},
    {HostKey::End, SDL_SCANCODE_END},
    {HostKey::PgUp, SDL_SCANCODE_PAGEUP},
    {HostKey::PgDn, SDL_SCANCODE_PAGEDOWN},
    {HostKey::Ins, SDL_SCANCODE_INSERT},
    {HostKey::Del, SDL_SCANCODE_DELETE},
    {HostKey::A, SDL_SCANCODE_A},
    {HostKey::B, SDL_SCANCODE_B},
    {HostKey::C, SDL_SCANCODE_C},
    {HostKey::D, SDL_SCANCODE_D},
    {HostKey::E, SDL_SCANCODE_E},
    {HostKey::F, SDL_SCANCODE_F},
    {HostKey::G, SDL_SCANCODE_G},
    {HostKey::H, SDL_SCANCODE_H},
    {HostKey::I, SDL_SCANCODE_I},
    {HostKey::J, SDL_SCANCODE_J},
    {HostKey::K, SDL_SCANCODE_K},
    {HostKey::L, SDL_SCANCODE_L},
    {HostKey::M, SDL_SCANCODE_M},
    {HostKey::N, SDL_SCANCODE_N},
    {HostKey::O, SDL_SCANCODE_O},
    {HostKey::P, SDL_SCANCODE_P},
    {HostKey::Q, SDL_SCANCODE_Q},
    {HostKey::R, SDL_SCANCODE_R},
    {HostKey::S, SDL_SCANCODE_S},
    {HostKey::T, SDL_SCANCODE_T},
    {HostKey::U, SDL_SCANCODE_U},
    {HostKey::V, SDL_SCANCODE_V},
    {HostKey::W, SDL_SCANCODE_W},
    {HostKey::X, SDL_SCANCODE_X},
    {HostKey::Y, SDL_SCANCODE_Y},
    {HostKey::Z, SDL_SCANCODE_Z},
    {HostKey::N0, SDL_SCANCODE_0},
    {HostKey::N1, SDL_SCANCODE_1},
    {HostKey::N2, SDL_SCANCODE_2},
    {HostKey::N3, SDL_SCANCODE_3},
    {HostKey::N4, SDL_SCANCODE_4},
    {HostKey::N5, SDL_SCANCODE_5},
    {HostKey::N6, SDL_SCANCODE_6},
    {HostKey::N7, SDL_SCANCODE_7},
    {HostKey::N8, SDL_SCANCODE_8},
    {HostKey::N9, SDL_SCANCODE_9},
    {HostKey::F1, SDL_SCANCODE_F1},
    {HostKey::F2, SDL_SCANCODE_F2},
    {HostKey::F3, SDL_SCANCODE_F3},
    {HostKey::F4, SDL_SCANCODE_F4},
    {HostKey::F5, SDL_SCANCODE_F5},
    {HostKey::F6, SDL_SCANCODE_F6},
    {HostKey::F7, SDL_SCANCODE_F7},
    {HostKey::F8, SDL_SCANCODE_F8},
    {HostKey::F9, SDL_SCANCODE_F9},
    {HostKey::F10, SDL_SCANCODE_F10},
    {HostKey::F11, SDL_SCANCODE_F11},
    {HostKey::F12, SDL_SCANCODE_F12},
    {HostKey::LShift, SDL_SCANCODE_LSHIFT},
    {HostKey::RShift, SDL_SCANCODE_RSHIFT},
    {HostKey::LCtrl, SDL_SCANCODE_LCTRL},
    {HostKey::LCtrl, SDL_SCANCODE_RCTRL},
    {HostKey::LAlt, SDL_SCANCODE_LALT},
    {HostKey::LAlt, SDL_SCANCODE_RALT},
    {HostKey::KP0, SDL_SCANCODE_KP_0},
    {HostKey::KP1, SDL_SCANCODE_KP_1},
    {HostKey::KP2, SDL_SCANCODE_KP_2},
    {HostKey::KP3, SDL_SCANCODE_KP_3},
    {HostKey::KP4, SDL_SCANCODE_KP_4},
    {HostKey::KP5, SDL_SCANCODE_KP_5},
    {HostKey::KP6, SDL_SCANCODE_KP_6},
    {HostKey::KP7, SDL_SCANCODE_KP_7},
    {HostKey::KP8, SDL_SCANCODE_KP_8},
    {HostKey::KP9, SDL_SCANCODE_KP_9},
    {HostKey::NumLock, SDL_SCANCODE_NUMLOCKCLEAR},
};

// Count is one past the last key, so it can stand for no key as long as it fits a byte; at 256 it
// would wrap to 0 and pass for the first key.
constexpr auto kNone = static_cast<uint8_t>(HostKey::Count);

// Walks the values from 0 up to Count, so it relies on HostKey being numbered without gaps. It
// proves that each key has a row, not that a scancode appears once: of two rows with the same
// scancode, the later wins in kByScancode.
constexpr bool EveryKeyHasAHostKey() {
  for (std::size_t k = 0; k < static_cast<std::size_t>(HostKey::Count); ++k) {
    bool found = false;
    for (const SdlKey& s : kSdlKeys) found = found || s.key == static_cast<HostKey>(k);
    if (!found) return false;
  }
  return true;
}
static_assert(EveryKeyHasAHostKey(), "every PC key can be pressed in the window");

// The table turned round once, at compile time: scancode to key.
constexpr auto kByScancode = [] {
  std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
  // Zero is a real key's number, so slots without a row must be marked before the rows are
  // written.
  keys.fill(kNone);
  for (const SdlKey& k : kSdlKeys) keys[k.code] = static_cast<uint8_t>(k.key);
  return keys;
}();

}  // namespace

// Goes by symbol, so the chord follows the user's layout. Either Ctrl will do, but any Alt rules
// it out: Ctrl+Alt+0 gives nothing here and goes on to the game as an ordinary key. Shift is not
// looked at, so Ctrl+Shift with the equals key still turns the volume up.
std::optional<VolumeKey> VolumeKeyOf(const SDL_Keysym& key) {
  if ((key.mod & KMOD_CTRL) == 0 || (key.mod & KMOD_ALT) != 0) return std::nullopt;
  switch (key.sym) {
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return VolumeKey::Down;
    case SDLK_PLUS:
    // SDL names a key by its unshifted symbol: where plus is typed as Shift and equals, the key
    // arrives as equals, and as plus only where it has a key of its own.
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return VolumeKey::Up;
    case SDLK_0:
    case SDLK_KP_0:
      return VolumeKey::Mute;
    default:
      return std::nullopt;
  }
}

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code) {
  // The range is tested before the array is read, as the code comes from outside. The keypad plus
  // is in range but has no row, so its slot holds kNone and the result is empty; the right Ctrl
  // has one and gives LCtrl.
  if (code < 0 || code >= SDL_NUM_SCANCODES || kByScancode[code] == kNone) return std::nullopt;
  return static_cast<HostKey>(kByScancode[code]);
}

}  // namespace kal
