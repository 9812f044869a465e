// The player's settings while the machine runs, written once for the window and the browser tab:
// the value the machine menu opens on, and the one way a change of it reaches the machine (the
// volume, auto-fire, the key map, the speed), the backend (SettingsHost: the sound device, the picture,
// fullscreen) and whoever keeps it for the next run (PlayerChanges, which hears the whole value
// before and after). The adapter and the window's place wait for the next start.
#pragma once

#include "host/settings/settings.h"
#include "host/window_options.h"

namespace kal {

class MachineHost;
struct MachineOptions;

// The backend's part of a change of the settings.
class SettingsHost {
 public:
  virtual void SwitchFullscreen() = 0;
  virtual void SetSoundVolume(int percent) = 0;  // the sound device; the machine's own is set already
  // The scale, the colour or the Esc guard changed: the page is shown again with
  // PlayerSettings::Now's, and the guard set as it has it.
  virtual void ShowSettings() = 0;

 protected:
  ~SettingsHost() = default;
};

// The run's settings as the entry gave them to the machine and the window, and back. The frame
// rate is the speed's; --fps, when given, names it instead (the entry sees to it).
void ApplySettings(const Settings& run, MachineOptions& options, WindowOptions& window);
Settings SettingsOf(const MachineOptions& options, const WindowOptions& window);

class PlayerSettings {
 public:
  // keep: who keeps the player's changes; none, and nothing is kept.
  PlayerSettings(MachineHost& machine, SettingsHost& host, PlayerChanges* keep, const Settings& start);

  const Settings& Now() const { return now_; }
  // The phosphor shown: the chosen one, else the adapter's own.
  Phosphor Colour() const;
  // What the menu opens on: Now, its colour the one shown.
  Settings ForMenu() const;

  // The player changed them (the menu, a machine key): each setting that differs reaches the
  // machine and the backend, and the change the keeper. A colour left as the adapter's own stays
  // unchosen.
  void Change(Settings to);
  // A change the backend has made already (a fullscreen switch, the window moved): only kept.
  void Changed(const Settings& to);

  // Called often, on the host's real clock: the keeper may pass the changes on.
  void Tick(uint64_t nowUs);
  // The machine stops: the changes still waiting are handed over.
  void Flush();
  PlayerChanges* Keeper() const { return keep_; }

 private:
  MachineHost& machine_;
  SettingsHost& host_;
  PlayerChanges* keep_;
  Settings now_;
};

}  // namespace kal
