/*
 * Turns chords pressed on the host into actions, and keeps at most one timed note on show. KeyDown
 * has MachineKeyOf name the chord and Do carry it out; MachineKeyOf never yields Fullscreen or
 * Screenshot, so those two need a direct call to Do. Volume changes travel through the player's
 * settings, and the note then reports what the machine holds. Tick must be given the same clock as
 * the calls that show notes, because it compares its time with the deadline Note stored.
 */
#include "host/machine_keys.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "machine/exit_status.h"
#include "machine/machine_host.h"

namespace kal {

std::optional<VolumeKey> VolumeKeyOf(const KeyChord& chord) {
  // Shift is not part of a chord, so only the label tells these keys apart.
  if (!chord.ctrl || chord.alt) return std::nullopt;
  switch (chord.label) {
    case '-':
      return VolumeKey::Down;
    case '+':
    case '=':
      return VolumeKey::Up;
    case '0':
      return VolumeKey::Mute;
    default:
      return std::nullopt;
  }
}

std::optional<MachineKey> MachineKeyOf(const KeyChord& chord) {
  if (chord.ctrl && !chord.alt && (chord.label == 'b' || chord.label == 'B')) return MachineKey::SendGame;
  const std::optional<VolumeKey> v = VolumeKeyOf(chord);
  if (!v) return std::nullopt;
  switch (*v) {
    case VolumeKey::Down:
      return MachineKey::VolumeDown;
    case VolumeKey::Up:
      return MachineKey::VolumeUp;
    case VolumeKey::Mute:
      break;
  }
  return MachineKey::Mute;
}

MachineKeys::MachineKeys(MachineHost& machine, MachineKeysHost& host, PlayerSettings& settings)
    : machine_(machine), host_(host), settings_(settings) {}

bool MachineKeys::KeyDown(const KeyChord& chord, uint64_t nowUs) {
  const std::optional<MachineKey> key = MachineKeyOf(chord);
  if (!key || (*key == MachineKey::SendGame && sender_ == nullptr)) return false;
  Do(*key, nowUs);
  return true;
}

void MachineKeys::Do(MachineKey key, uint64_t nowUs) {
  switch (key) {
    case MachineKey::Fullscreen:
      host_.SwitchFullscreen();
      return;
    case MachineKey::Screenshot:
      machine_.SaveScreenshot();
      return;
    case MachineKey::SendGame:
      // Tested again because Do is public and can be reached without KeyDown's check.
      if (sender_ != nullptr) Note(sender_->Send(), nowUs, kBoardNoteUs);
      return;
    case MachineKey::VolumeDown:
    case MachineKey::VolumeUp:
    case MachineKey::Mute:
      break;
  }
  const VolumeKey v0 = key == MachineKey::VolumeDown ? VolumeKey::Down
                       : key == MachineKey::VolumeUp ? VolumeKey::Up
                                                     : VolumeKey::Mute;
  // Mute, and pressed again, the level from before; a volume that was 0 all along comes up full.
  const int was = machine_.Volume();
  int next = VolumeAfter(v0, was);
  if (key == MachineKey::Mute) {
    // Only a level above 0 is remembered: at 70, Mute stores 70 and sets 0; the next Mute finds 0,
    // leaves the 70 alone and brings it back.
    if (was > 0) unmuted_ = was;
    next = was > 0 ? 0 : unmuted_;
  }
  Settings s = settings_.Now();
  s.volume = next;
  settings_.Change(s);
  // Read back after the change, so the note shows the machine's level rather than the one asked
  // for.
  const int v = machine_.Volume();
  // Plain ASCII: a title beyond it reaches X11 window managers only in a UTF-8 locale.
  char text[64];
  if (v == 0) {
    std::snprintf(text, sizeof text, "%.*s - muted", int(kProgramTitle.size()), kProgramTitle.data());
  } else {
    std::snprintf(text, sizeof text, "%.*s - volume %d%%", int(kProgramTitle.size()), kProgramTitle.data(),
                  v);
  }
  Note(text, nowUs, kVolumeNoteUs);
}

void MachineKeys::FullscreenSwitched(bool on) {
  // Goes through Changed, not Change as the volume does: the switch has already been made when
  // this is heard.
  Settings s = settings_.Now();
  s.fullscreen = on;
  settings_.Changed(s);
}

void MachineKeys::ScreenshotTaken(std::string_view file, bool saved, uint64_t nowUs) {
  std::string text(kProgramTitle);
  text += saved ? ": screenshot saved to " : ": the screenshot could not be saved to ";
  text += file;
  Note(text, nowUs, kScreenshotNoteUs);
}

void MachineKeys::Note(std::string_view text, uint64_t nowUs, uint64_t forUs) {
  host_.ShowNote(text);
  // A newer note replaces the text and the deadline of the one before.
  noteUntilUs_ = nowUs + forUs;
}

void MachineKeys::Tick(uint64_t nowUs) {
  // A volume note shown at 5000000 goes at the first Tick at or after 7000000.
  if (noteUntilUs_ != 0 && nowUs >= noteUntilUs_) {
    host_.ShowNote({});
    noteUntilUs_ = 0;
  }
  settings_.Tick(nowUs);
  if (sender_ != nullptr && sender_->HasNote()) Note(sender_->TakeNote(), nowUs, kBoardNoteUs);
}

void MachineKeys::Flush() {
  settings_.Flush();
}

}  // namespace kal
