// The machine in a browser tab, built with Emscripten: the shown page on a <canvas id="canvas">,
// the speaker through Web Audio, the browser's keyboard and mouse, the game directory in memory
// with the files the game writes kept in IndexedDB. The game stays one blocking thread: every
// wait of the machine hands the tab back to the browser (Asyncify) and resumes when it is due.
//
// Clock. Without a script it is the real clock (performance.now), with the same rules as the
// window: each call occupies at least its slot of machine time, the clock may run a little ahead
// of real time and real time catches up. With an input script the machine runs on its own
// virtual clock, moved only by the calls, exactly as the headless machine's, and paced to real
// time: a scripted run in the browser is the headless run, picture for picture.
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
// Input. Keys by their place on the keyboard (KeyboardEvent.code); the mouse through Pointer
// Lock, taken by a click on the picture (that click is not a shot) and given back by Esc or the
// middle button; the page's own controls (the touch screen's stick and buttons, a finger dragged
// on the picture, its taps); game controllers through the Gamepad API, read when the machine
// polls, mapped as the window maps them. Every press lasts until the game has seen it, however
// short it was (HeldPresses). Losing the focus lets go of every key and button, as the window does.
//
// Away. A hidden tab or a window without the focus stands the PC still, as the window does: no
// frames, no ticks, the speaker held; the clock is held back by the time away, so the machine goes
// on from the very microsecond it stopped at. The player's settings may say to play on instead.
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
#include "host/player_settings.h"
#include "host/window_options.h"
#include "machine/machine_host.h"

namespace kal {

class WebMachine : public MachineHost, private SettingsHost {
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

  // The machine menu: the page opens it (Module.kalPage.menu()) and may drive it
  // (Module.kalPage.menuInput(n), a MenuInput's number); F1 opens it too, and its keys drive it.
  void OpenMenu();
  void MenuInputNow(int input);

  // Host events, called by the browser's event handlers (public for them only).
  struct Events;

 protected:
  uint64_t ClockUs() const override;
  void Advance(uint64_t us) override;
  void WaitUntil(uint64_t us) override;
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

  uint64_t RealUs() const;
  uint64_t RealUsAt(double nowMs) const;
  void Sleep(uint64_t us, bool wakeOnInput);
  void Heartbeat(uint64_t now);
  void StandStill();
  void StandStillInMenu();
  void ShowMenu();
  void MenuKey(HostKey key, bool repeat);
  void TakeMenu(MenuAction action);
  // SettingsHost: the player's settings reach the page's sound, picture and fullscreen.
  void SwitchFullscreen() override;
  void SetSoundVolume(int percent) override;
  void ShowSettings() override;
  void ReadPads();
  void SyncKey(HostKey key);
  void PressKey(HostKey key, bool repeat);
  void ReleaseKey(HostKey key);
  void PressButton(int button);
  void ReleaseButton(int button);
  void ReleaseAll();
  void ReleaseButtons();
  void Capture(bool on);
};

}  // namespace kal
