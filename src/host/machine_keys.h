// The machine's own keys on the host's side, written once for the window and the browser tab:
// the chords the player presses to talk to the machine rather than the game, and what each does.
//
// F11, Alt+Enter and F12 are PC keys: the machine model keeps them from the game itself (a script
// can press them too) and calls the backend's ToggleFullscreen and OnScreenshot, which hand them
// here. The volume chords are named by what their keys show in the player's layout, which only
// the host knows, so the backend asks KeyDown before a key reaches the machine; a chord taken here
// is the machine's, and neither it nor its release reaches the game. Every action is done here:
// the volume steps, the player's change goes the settings' one way (PlayerSettings), and a short
// note (the volume, where a screenshot went) shows in the window's title or under the tab's
// picture for a while.
//
// A new machine key: a MachineKey, its chord in MachineKeyOf (or, for a PC key every input
// reaches, in the machine's keyboard), its action in Do, and the backend's part, if any, in
// MachineKeysHost.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/game_sender.h"
#include "host/player_settings.h"
#include "host/volume_keys.h"

namespace kal {

class MachineHost;

enum class MachineKey : uint8_t { Fullscreen, Screenshot, VolumeDown, VolumeUp, Mute, SendGame };

// A key going down as the host saw it. label: the character the key shows in the player's layout
// ('-', '+', '=', '0', ...; 0 for a key without one), the keypad's keys included.
struct KeyChord {
  char label = 0;
  bool ctrl = false;
  bool alt = false;
};

// The volume keys (host/volume_keys.h) by their chord: Ctrl+Minus and Ctrl+Plus (or Ctrl+Equals,
// Plus's key on many layouts) step the volume, Ctrl+0 mutes (and, again, brings back the level
// before); Alt held too is another chord (AltGr
// on some layouts).
std::optional<VolumeKey> VolumeKeyOf(const KeyChord& chord);
// The machine keys the host reads by their chord: the volume keys, and Ctrl+B, which sends the
// game just played to the online board (only where one is set: otherwise the game hears it).
std::optional<MachineKey> MachineKeyOf(const KeyChord& chord);

// The backend's part of the machine keys: its part of a change of the settings, and the note.
class MachineKeysHost : public SettingsHost {
 public:
  // Shows the text where the program's name stands (the title bar); an empty text, the plain name.
  virtual void ShowNote(std::string_view text) = 0;

 protected:
  ~MachineKeysHost() = default;
};

class MachineKeys {
 public:
  static constexpr uint64_t kVolumeNoteUs = 2000000;
  static constexpr uint64_t kScreenshotNoteUs = 4000000;
  static constexpr uint64_t kBoardNoteUs = 8000000;

  // settings: the player's settings, which a volume key changes.
  MachineKeys(MachineHost& machine, MachineKeysHost& host, PlayerSettings& settings);

  // A key going down on the host, before it reaches the machine: true when it was a machine key
  // here, done already (the game hears neither it nor its release).
  bool KeyDown(const KeyChord& chord, uint64_t nowUs);
  void Do(MachineKey key, uint64_t nowUs);

  // Heard from the backend's hooks.
  void FullscreenSwitched(bool on);
  void ScreenshotTaken(std::string_view file, bool saved, uint64_t nowUs);

  // Called often, on the host's real clock: a note leaves when its time is over; the player's
  // changes go on to their keeper.
  void Tick(uint64_t nowUs);
  // The note is gone (the host wrote its own title over it).
  void ForgetNote() { noteUntilUs_ = 0; }
  // The machine stops: the changes still waiting are handed over.
  void Flush();
  // Who sends games to the online board; none, and Ctrl+B is the game's.
  void SetGameSender(GameSender* sender) { sender_ = sender; }

 private:
  void Note(std::string_view text, uint64_t nowUs, uint64_t forUs);

  MachineHost& machine_;
  MachineKeysHost& host_;
  PlayerSettings& settings_;
  GameSender* sender_ = nullptr;
  uint64_t noteUntilUs_ = 0;  // 0: the plain title
  int unmuted_ = 100;         // what Mute pressed again brings back
};

}  // namespace kal
