// The machine in a browser tab, built with Emscripten: the shown page on a <canvas id="canvas">,
// the speaker through Web Audio, the browser's keyboard and mouse, the game directory in memory
// with the files the game writes kept in IndexedDB. The game stays one blocking thread: every
// wait of the machine hands the tab back to the browser (Asyncify) and resumes when it is due.
//
// Clock. Without a script it is the real clock (performance.now), with the same rules as the
// window: each call occupies at least its slot of machine time, the clock may run a little ahead
// of real time and real time catches up. With an input script, and in a run kept for the online
// board, the machine runs on its own virtual clock, moved only by the calls, exactly as the
// headless machine's, and paced to real time: a scripted run in the browser is the headless run,
// picture for picture, and a board's run replays there as it was played (on the real clock the
// game's own calls take real time that no replay can meet).
//
// Picture. The canvas is as large as its box on the page in device pixels, and the window's page
// scaler draws the shown page into it (sharp or integer scaling, the phosphor's colour), so every
// game pixel is as many device pixels wide as its neighbours, or blended at the seam. A presented
// picture is kept and its changed places drawn on the next animation frame of the browser, so the
// canvas changes at most once per display refresh and never shows half a frame.
//
// Sound. Speaker changes go, stamped on the machine clock, to an AudioWorklet (or, where there
// is none, a ScriptProcessorNode) that renders them with the same speaker synthesiser compiled
// on its own (speaker.wasm); the browser lets it start only on the first key or click.
//
// Input. The window's own rules (host/): keys by their place on the keyboard (KeyboardEvent.code)
// through HeldKeys, the machine's chords through MachineKeys first; the mouse through Pointer Lock
// and Pointer, taken by a click on the picture (that click is not a shot) and given back by Esc
// (which the game then never hears) or the middle button; the page's own controls (the touch
// screen's stick and buttons, a finger dragged on the picture, its taps); game controllers through
// the Gamepad API, read when the machine polls by the pads' shared rules (host/pads.h). Every
// press lasts until the game has seen it, however short it was. Losing the focus lets go of every
// key and button, as the window does.
//
// Frames. A frame's wait ends early when the player's input comes (a key, a click, the mouse, a
// touch of the page's controls, a pad's button), by the machine's one pacing rule: never more than
// half a frame before its grid point, the frames after it easing back onto the grid
// (MachineHost::SetEarlyFrames, WindowOptions::earlyFrames). A scripted or watched run keeps the
// grid, so that it stays the headless run; a run kept for the board has early frames on its
// virtual clock, where the news ends the wait, and its recording keeps where each started.
//
// Away. A hidden tab or a window without the focus stands the PC still, as the window does: no
// frames, no ticks, the speaker held; the clock is held back by the time away, so the machine goes
// on from the very microsecond it stopped at (WindowOptions::pauseOnFocusLoss). The machine menu
// and the page's own menu stand it still the same way, and the page hears which pause it is.
//
// Files. The game directory (MachineOptions::dataDir, absolute) holds the packaged content; the
// files written there are mirrored into a folder backed by IndexedDB, which is read back before
// the game starts, so a reload keeps them. Files written elsewhere (the script's shots) go to the
// page, with the canvas as it was at that moment.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/machine_menu.h"
#include "host/page_scaler.h"
#include "host/settings/settings.h"
#include "host/window_options.h"
#include "machine/machine_host.h"

namespace kal {

class WebMachine : public MachineHost {
 public:
  // store: the IndexedDB-backed folder (and the database's name), for example "/kaldreon". The
  // constructor waits, yielding to the browser, until the kept files are laid over dataDir.
  // kept: the settings the page kept, which the player's changes are kept over.
  WebMachine(const MachineOptions& options, const WindowOptions& window, const std::string& store,
             const Settings& kept = {});
  ~WebMachine() override;

  // Input script (format in the README), before the game starts: the machine then runs on the
  // virtual clock from 0, as the headless machine does. Throws ScriptError.
  void LoadScript(std::string_view text);
  // Tells the page that the program has ended with this status; the last picture stays.
  void ShowEnd(int code);
  // The same for a run that never got a machine (a wrong option).
  static void ShowRefused(int code);

  // The machine menu: the page opens and closes it (Module.kalPage.menu()) and may drive it
  // (Module.kalPage.menuInput(n), a MenuInput's number; menuPoint(x, y, click) for the mouse and
  // the touch screen); F1 and a pad's Back open it too, and the keys and the pads drive it.
  void OpenMenu();
  // The online board: the page is told when a game may be sent (after it is over, until the next
  // one starts) and takes the run's recording so far (RecordingSoFar) to send it itself.
  void OfferGame(bool on);
  void MenuInputNow(int input);
  // Esc as the menu's Send Esc (and the page's own menu) taps it.
  void SendEsc();

  // Host events, called by the browser's event handlers (public for them only).
  struct Events;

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
  void OnMenuKey() override;

 private:
  struct Host;
  std::unique_ptr<Host> host_;

  void Listen();
  uint64_t RealUs() const;
  uint64_t RealUsAt(double nowMs) const;
  void Sleep(uint64_t us, bool wakeOnInput);
  void Heartbeat(uint64_t now);
  template <typename While, typename Meanwhile>
  void HoldStill(int why, uint64_t everyMs, While&& still, Meanwhile&& meanwhile);
  void StandStill(int why);
  void StandStillInMenu();
  void ShowMenu();
  void DrawEscNote(PageScaler::Damage& d);
  void MenuKey(HostKey key, bool repeat);
  void MenuPads();
  void TakeMenu(MenuAction action);
  // The phosphor, the scaling or the Esc guard changed (the player's settings).
  void ShowSettings();
  void ReadPads();
  void ReleaseAll();
  void Capture(bool on);
};

}  // namespace kal
