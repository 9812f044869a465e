// The player's settings as one value: what the player chose for the window, the sound, the adapter
// and the keys, the same in the window and in the browser tab. Each field is one row of
// settings_table.h, which names it, reads and writes it, and every consumer walks; where the value
// is kept (the desktop's file, the tab's storage) is not this folder's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/game_speed.h"
#include "host/window_types.h"
#include "machine/key_map.h"

namespace kal {

// A window's place as a setting may give it (the desktop's 16-bit coordinates).
inline constexpr int kWindowPlaceMin = -32768, kWindowPlaceMax = 32767;

struct Settings {
  int volume = 100;  // percent of the speaker's full swing
  bool fullscreen = false;
  std::optional<WindowPlace> window;
  ScaleMode scale = ScaleMode::Sharp;
  std::optional<Phosphor> colour;
  bool pauseOnFocusLoss = true;
  bool earlyFrames = true;
  bool hercules = false;
  bool autoFire = false;
  GameSpeed speed = GameSpeed::Full;
  bool escGuard = true;              // the player's first Esc is held back until a second confirms it
  std::optional<std::string> board;  // the online board's address; unset: no board
  KeyMap keys;                       // the [keys] and [pad] sections
  friend bool operator==(const Settings&, const Settings&) = default;
};

// A whole decimal number, and a window's WxH or WxH+X+Y: false for text they do not take.
bool ParseInt(std::string_view text, int& out);
bool ParseWindow(const std::string& v, WindowPlace& out);

}  // namespace kal
