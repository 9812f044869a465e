// The machine in a real window: SDL2 video with crisp 4:3 scaling, audio, keyboard, mouse and
// pads, and the real clock. The only code of the project that includes SDL.
//
// The picture is scaled in software (sharp: whole-factor blow-up, then a linear step down to the
// letterboxed 4:3 rectangle) straight into the window's pixels, redrawing only what changed, and
// handed over as one update per picture (a few rectangles around the changes), so the desktop
// never shows half of one. That keeps a running game at a few per cent of a core even without a
// graphics card.
//
// Frames are paced on the machine clock and shown without waiting for vertical sync: the frame
// grid stays exact at any --fps and on any display, and a wait never blocks in the driver. On a
// display whose rate differs slightly from --fps one frame in many seconds is shown twice or not
// at all; that beat is the price of a clock that never drifts from the game's. A key, a button or
// the mouse moving during a frame's wait starts that frame at once (at most half a frame early,
// the frames after it easing back onto the grid), the wait asleep on the display connection.
//
// Window size: --scale N gives N times 640x480 (720x540 with --hercules), one window pixel per
// emulated pixel across at N = 1; without it the window the settings left (size, place where the
// desktop still has room for it), else 1280x960, or the largest 4:3 window that fits the desktop.
// The picture keeps 4:3 in any window, bars filling the rest; integer scaling shows it at whole
// multiples instead (view::IntegerFactors), as near 4:3 as they come.
//
// The machine's own keys (host/machine_keys.h): F11 and Alt+Enter (fullscreen), F12 (screenshot),
// Ctrl+Minus, Ctrl+Plus and Ctrl+0 (volume); their notes show in the title for a while. What the
// player changes in the window (fullscreen, its size and place, the volume) is told to
// PlayerChanges, which keeps it for the next run.
//
// The jobs, one file each: sdl_machine.cpp (set-up and stop), sdl_pacing.cpp (the clock, waits,
// rests), sdl_input.cpp (keys, mouse, pads), sdl_window_place.cpp (fullscreen, the window's place,
// the title's notes), sdl_events.cpp (the event pump and the pause while unfocused),
// sdl_present.cpp (the picture), sdl_menu.cpp (the machine menu), sdl_display_wait.cpp (sleeping
// on the display connection); their shared state is in sdl_window.h.
#pragma once

#include <SDL_events.h>

#include <memory>
#include <string_view>

#include "host/machine_keys.h"
#include "host/machine_menu.h"
#include "host/page_scaler.h"
#include "host/sdl/sdl_audio.h"
#include "host/window_options.h"
#include "machine/machine_host.h"

namespace kal {

class SdlMachine : public MachineHost, private MachineKeysHost {
 public:
  // Opens the window (and the audio device when there is one); throws std::runtime_error when
  // no window can be opened. changes: who hears what the player changes in the window; none,
  // and nothing is kept.
  explicit SdlMachine(const MachineOptions& options, const WindowOptions& window = {},
                      PlayerChanges* changes = nullptr);
  ~SdlMachine() override;

  bool AudioOpen() const;
  AudioStats AudioStatistics() const;  // speaker changes to the sound device, for measurements
  const char* WindowTitle() const;     // what the title bar says now
  int PadCount() const;                // game controllers open now
  uint32_t WindowId() const;           // SDL's number for the window, for tests; 0 when closed
  // Who sends games to the online board (Ctrl+B and the notes after a game); none by default.
  void SetGameSender(GameSender* sender);

 protected:
  uint64_t ClockUs() const override;
  void Advance(uint64_t us) override;
  void WaitUntil(uint64_t us) override;
  void WaitUntilOrInput(uint64_t us) override;
  void PollHost() override;
  void Present(bool frameEnd) override;
  void Idle() override;
  void OnSpeakerChange(const SpeakerChange& change) override;
  void OnStop() override;
  void ToggleFullscreen() override;
  void AdvanceFile(uint64_t us) override;
  void OnScreenshot(std::string_view file, bool saved) override;
  void OnMenuKey() override;

 private:
  struct Host;
  std::unique_ptr<Host> host_;

  // The machine keys' host part (sdl_window_place.cpp).
  void SwitchFullscreen() override;
  void SetSoundVolume(int percent) override;
  void ShowSettings() override;
  void ShowNote(std::string_view text) override;

  // Set-up.
  void OpenDevices();
  // Pacing.
  uint64_t PaceUs() const;
  bool WaitForEvent(uint64_t deadline);
  void PresentDue(uint64_t now);
  // Input.
  void OnKey(const SDL_KeyboardEvent& e);
  void OnMouseMotion(const SDL_MouseMotionEvent& e);
  void OnMouseButton(const SDL_MouseButtonEvent& e);
  void Capture(bool on);
  void ReleaseAll();
  void ReadPads();
  // Window place.
  void KeepWindowPlace();
  // Event pump and pause.
  void OnWindowEvent(const SDL_WindowEvent& e);
  void StandStill();
  // Presentation.
  void PrepareFramebuffer();
  void PixelsWarm();
  void PresentNow();
  void Show(const PageScaler::Damage& d);
  void Repaint();
  void DrawEscNote(PageScaler::Damage& d);
  bool EnsureFramebuffer();
  bool PictureChanged() const;
  // The machine menu (sdl_menu.cpp): F1, a pad's Back, the right button held a second.
  void RunMenu();
  void DrawMenuOver();
};

}  // namespace kal
