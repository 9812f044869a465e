// What the window's jobs share (set-up, pacing, input, window place and notes, the event pump and
// the pause, presentation): SdlMachine's state, for its own files only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "host/esc_guard.h"
#include "host/held_input.h"
#include "host/host_clock.h"
#include "host/machine_clock.h"
#include "host/machine_keys.h"
#include "host/machine_menu.h"
#include "host/menu_action.h"
#include "host/pads.h"
#include "host/page_scaler.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_display_wait.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_machine.h"
#include "host/view.h"
#include "host/window_options.h"

namespace kal {

// The desktop places, sizes and decorates a window for a while after it opens and after a
// fullscreen switch; those moves are not the player's and are not kept.
inline constexpr uint64_t kSettleUs = 1000000;

struct SdlMachine::Host {
  Host(SdlMachine& m, MachineKeysHost& notes, const MachineOptions& machine, const WindowOptions& given,
       PlayerChanges* changes)
      : options(given),
        machineClock(given.steadyClock,
                     given.steadyClock ? MachineClock::kSteadyLeadUs : MachineClock::kLeadUs),
        keys(m),
        pointer(m),
        settings(m, notes, changes, SettingsOf(machine, given)),
        machineKeys(m, notes, settings),
        escGuard(m, given.escGuard) {
    keys.Guard(&escGuard);
  }

  const WindowOptions options;
  HostClock clock;            // real time, held back while the machine stands still
  MachineClock machineClock;  // on real time, or (steady) the headless machine's
  uint64_t lastPumpUs = 0;
  int windowedW = 0, windowedH = 0;  // the window's size before fullscreen
  SdlAudio audio{clock};
  SDL_Window* window = nullptr;
  DisplayLink display;                 // what the window's waits sleep on
  SDL_Surface* framebuffer = nullptr;  // the window's pixels, or a 32-bit stand-in for them
  SDL_Surface* shadow = nullptr;       // the stand-in when the window is not 32-bit
  bool framebufferStale = true;
  bool repaint = false;
  PageScaler scaler;
  std::vector<uint8_t> blank;  // what a closed screen shows
  int srcW = 640, srcH = 200;
  uint64_t shownChange = ~uint64_t(0);
  bool shownOpen = false;
  uint64_t lastPresentUs = 0;
  uint64_t displayPeriodUs = 16667;
  HeldKeys keys;
  Pointer pointer;
  PlayerSettings settings;  // the options', then the player's (the menu, the machine keys)
  MachineKeys machineKeys;
  EscGuard escGuard;
  bool escNoteShown = false;   // the guard's note is over the picture
  uint64_t settleUntilUs = 0;  // window moves before this are the desktop's (kSettleUs)
  Gamepads pads;
  PadReader padReader;
  bool shownOnce = false;  // the first picture is up: the slower devices may open now
  // Touches the window's new pixels while the game loads (the first picture's cost is otherwise
  // the kernel handing them out one page at a time); joined before anything draws into them.
  std::thread warmPixels;
  bool focusLost = false, minimised = false;
  MachineMenu menu;
  bool menuWanted = false;
  MenuActions menuActions;
  std::optional<uint64_t> rightSinceUs;  // the right button is down since then (real time)

  // The game has looked at its input (a frame's end, an idle poll): the presses it has seen may go.
  void Looked() {
    keys.Looked();
    pointer.Looked();
  }
};

}  // namespace kal
