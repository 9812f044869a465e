/*
 * Checks how SDL key input becomes the program's own keys: a scancode turns into a HostKey, and a
 * key symbol with its modifiers turns into a volume step. Both functions answer with an empty
 * optional for input they do not handle. They are called directly with values from tables or a
 * sweep over the scancodes, so no window or event queue is needed, and the tests can run in any
 * order.
 */
#include "host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

namespace kal {

TEST(HostKeyFromScancode, MapsEveryKeyClassAndNothingElse) {
  struct Case {
    SDL_Scancode code;
    std::optional<HostKey> key;
  };
  // Some keys share a result: both Enters give Enter, and the right Ctrl and Alt give LCtrl and
  // LAlt.
  const Case cases[] = {
      {SDL_SCANCODE_A, HostKey::A},
      {SDL_SCANCODE_Z, HostKey::Z},
      {SDL_SCANCODE_1, HostKey::N1},
      {SDL_SCANCODE_9, HostKey::N9},
      {SDL_SCANCODE_0, HostKey::N0},
      {SDL_SCANCODE_F1, HostKey::F1},
      {SDL_SCANCODE_F12, HostKey::F12},
      {SDL_SCANCODE_KP_0, HostKey::KP0},
      {SDL_SCANCODE_KP_1, HostKey::KP1},
      {SDL_SCANCODE_KP_9, HostKey::KP9},
      {SDL_SCANCODE_ESCAPE, HostKey::Esc},
      {SDL_SCANCODE_SPACE, HostKey::Space},
      {SDL_SCANCODE_RETURN, HostKey::Enter},
      {SDL_SCANCODE_KP_ENTER, HostKey::Enter},
      {SDL_SCANCODE_BACKSPACE, HostKey::Backspace},
      {SDL_SCANCODE_TAB, HostKey::Tab},
      {SDL_SCANCODE_LEFT, HostKey::Left},
      {SDL_SCANCODE_RIGHT, HostKey::Right},
      {SDL_SCANCODE_UP, HostKey::Up},
      {SDL_SCANCODE_DOWN, HostKey::Down},
      {SDL_SCANCODE_HOME, HostKey::Home},
      {SDL_SCANCODE_END, HostKey::End},
      {SDL_SCANCODE_PAGEUP, HostKey::PgUp},
      {SDL_SCANCODE_PAGEDOWN, HostKey::PgDn},
      {SDL_SCANCODE_INSERT, HostKey::Ins},
      {SDL_SCANCODE_DELETE, HostKey::Del},
      {SDL_SCANCODE_LSHIFT, HostKey::LShift},
      {SDL_SCANCODE_RSHIFT, HostKey::RShift},
      {SDL_SCANCODE_LCTRL, HostKey::LCtrl},
      {SDL_SCANCODE_RCTRL, HostKey::LCtrl},
      {SDL_SCANCODE_LALT, HostKey::LAlt},
      {SDL_SCANCODE_RALT, HostKey::LAlt},
      {SDL_SCANCODE_NUMLOCKCLEAR, HostKey::NumLock},
      {SDL_SCANCODE_UNKNOWN, std::nullopt},
      {SDL_SCANCODE_CAPSLOCK, std::nullopt},
      {SDL_SCANCODE_LGUI, std::nullopt},
      {SDL_SCANCODE_KP_PLUS, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HostKeyFromScancode(c.code), c.key) << "scancode " << int(c.code);
}

TEST(HostKeyFromScancode, LettersFollowTheKeyPositionNotTheLayout) {
  // Each of A..Z, 0..9 gets its own key: no two scancodes share one.
  std::optional<HostKey> seen[int(HostKey::Count)];
  // HostKey values index the array, so each must lie from 0 to below Count. A slot is filled when
  // its key first turns up, and meeting it filled again means two scancodes collide.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const auto key = HostKeyFromScancode(SDL_Scancode(sc));
    // Enter, LCtrl and LAlt are skipped because two scancodes share each of them on purpose.
    // Adding another shared key means adding it here too.
    if (!key || *key == HostKey::Enter || *key == HostKey::LCtrl || *key == HostKey::LAlt) continue;
    EXPECT_FALSE(seen[int(*key)].has_value()) << "scancode " << sc;
    seen[int(*key)] = key;
  }
}

// Ctrl on either side counts, and Shift or Num Lock held with it changes nothing, but Alt cancels
// the match.
TEST(VolumeKeyOf, CtrlWithMinusPlusOrZeroAndNothingElse) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    std::optional<VolumeKey> want;
  };
  const Case cases[] = {
      {SDLK_MINUS, KMOD_LCTRL, VolumeKey::Down},
      {SDLK_KP_MINUS, KMOD_RCTRL, VolumeKey::Down},
      {SDLK_EQUALS, KMOD_LCTRL, VolumeKey::Up},
      {SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, VolumeKey::Up},  // Ctrl+Plus on a US keyboard
      {SDLK_PLUS, KMOD_LCTRL, VolumeKey::Up},                  // a key of its own elsewhere
      {SDLK_KP_PLUS, KMOD_LCTRL | KMOD_NUM, VolumeKey::Up},
      {SDLK_0, KMOD_LCTRL, VolumeKey::Mute},
      {SDLK_KP_0, KMOD_LCTRL, VolumeKey::Mute},
      {SDLK_0, KMOD_NONE, std::nullopt},  // the game's key
      {SDLK_MINUS, KMOD_LSHIFT, std::nullopt},
      {SDLK_0, KMOD_LCTRL | KMOD_RALT, std::nullopt},  // AltGr
      {SDLK_1, KMOD_LCTRL, std::nullopt},
      {SDLK_a, KMOD_LCTRL, std::nullopt},
  };
  // The scancode stays 0, so the answer has to come from the symbol and the modifiers alone.
  for (const Case& c : cases) {
    SDL_Keysym key{};
    key.sym = c.sym;
    key.mod = c.mod;
    EXPECT_EQ(VolumeKeyOf(key), c.want) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

}  // namespace kal
