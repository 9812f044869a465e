// How the picture is shown and what the host does around the PC: the options of the window and
// the browser tab, which the emulated PC never reads. The PC's own options are MachineOptions.
//
// PlayerChanges is who hears what the player changes while the machine runs (the settings
// keeper, for the next run): the host tells it, and knows nothing of where it goes.
#pragma once

#include <cstdint>
#include <optional>

#include "host/settings/settings.h"
#include "host/window_types.h"

namespace kal {

struct WindowOptions {
  int scale = 0;  // N times the base size; 0: fit the desktop
  bool fullscreen = false;
  ScaleMode scaleMode = ScaleMode::Sharp;            // how the page is shown
  std::optional<WindowPlace> window = std::nullopt;  // the window's size and place, unless scale is given
  // The foreground's phosphor (none: white for CGA, green for Hercules). Screenshots stay black
  // and white.
  std::optional<Phosphor> colour = std::nullopt;
  // The window unfocused or minimised stops the PC where it stands until it comes back.
  bool pauseOnFocusLoss = true;
  // The window keeps the headless machine's clock, paced to real time, so that a run it records
  // or replays is the same run on either backend (--record, --replay).
  bool steadyClock = false;
  // The player's first Esc is held back, and the picture says what a second one does (EscGuard).
  bool escGuard = true;
  // The speed the player chose, as the menu shows it; the PC's frame rate is MachineOptions' (the
  // speed's, unless a rate was named or a recording names its own).
  GameSpeed speed = GameSpeed::Full;
  // A frame may start up to half a frame early when the player's input changes during its wait
  // (MachineHost::SetEarlyFrames); off, frames keep the fixed grid of the frame rate. On the
  // steady clock too: a recording keeps each early start, and its replay follows the recording.
  bool earlyFrames = true;
};

class PlayerChanges {
 public:
  // The player changed the settings (the menu, a machine key, the window moved or switched): the
  // whole value before and after. The rows in which they differ are the player's; the rest (the
  // command line's for this run) is not theirs to keep.
  virtual void Change(const Settings& was, const Settings& now) = 0;
  // Called often, on the host's real clock: what changed may be passed on now.
  virtual void Tick(uint64_t nowUs) = 0;
  // The machine stops: what is still waiting is handed over at once, without waiting for a disk.
  virtual void Flush() = 0;

 protected:
  ~PlayerChanges() = default;
};

}  // namespace kal
