/*
 * Translates an SDL scancode into the machine's key, or into no key at all. Runs of neighbouring
 * codes (letters, digits 1 to 9, function keys, keypad 1 to 9) are mapped by their distance from
 * the first key of the run; the remaining keys go through a switch. No state is kept, so the
 * result depends on the code alone.
 */
#include "machine/sdl/sdl_keys.h"

namespace kal {

std::optional<HostKey> HostKeyFromScancode(SDL_Scancode code) {
  // Relies on HostKey listing each run consecutively in SDL's order: SDL_SCANCODE_C is 2 past A,
  // so it yields the value 2 past HostKey::A. Reordering the enum would silently remap keys.
  auto offset = [](HostKey first, int n) { return HostKey(int(first) + n); };
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return offset(HostKey::A, code - SDL_SCANCODE_A);
  // SDL numbers the top row 1..9 then 0.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return offset(HostKey::N1, code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return offset(HostKey::F1, code - SDL_SCANCODE_F1);
  // SDL places keypad 0 after keypad 9, so zero falls outside this range and is matched in the
  // switch.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return offset(HostKey::KP1, code - SDL_SCANCODE_KP_1);
  switch (code) {
    case SDL_SCANCODE_0:
      return HostKey::N0;
    case SDL_SCANCODE_KP_0:
      return HostKey::KP0;
    case SDL_SCANCODE_ESCAPE:
      return HostKey::Esc;
    case SDL_SCANCODE_SPACE:
      return HostKey::Space;
    // The PC's keypad Enter gives the same character; the game knows one Enter.
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return HostKey::Enter;
    case SDL_SCANCODE_BACKSPACE:
      return HostKey::Backspace;
    case SDL_SCANCODE_TAB:
      return HostKey::Tab;
    case SDL_SCANCODE_LEFT:
      return HostKey::Left;
    case SDL_SCANCODE_RIGHT:
      return HostKey::Right;
    case SDL_SCANCODE_UP:
      return HostKey::Up;
    case SDL_SCANCODE_DOWN:
      return HostKey::Down;
    case SDL_SCANCODE_HOME:
      return HostKey::Home;
    case SDL_SCANCODE_END:
      return HostKey::End;
    case SDL_SCANCODE_PAGEUP:
      return HostKey::PgUp;
    case SDL_SCANCODE_PAGEDOWN:
      return HostKey::PgDn;
    case SDL_SCANCODE_INSERT:
      return HostKey::Ins;
    case SDL_SCANCODE_DELETE:
      return HostKey::Del;
    case SDL_SCANCODE_LSHIFT:
      return HostKey::LShift;
    case SDL_SCANCODE_RSHIFT:
      return HostKey::RShift;
    // One Ctrl and one Alt are enough for the game; the right ones act as the left.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return HostKey::LCtrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return HostKey::LAlt;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return HostKey::NumLock;
    // Unlisted codes, such as F13 or the keypad's plus, end here, so callers must test the result
    // before using it.
    default:
      return std::nullopt;
  }
}

}  // namespace kal
