// The machine's settings file: what the player chose for the window, the sound and the adapter,
// kept between runs. INI style, one [machine] section:
//
//   [machine]
//   volume = 80              # 0..100
//   fullscreen = no
//   window = 1280x960+100+50 # size, and position where the desktop allows
//   scale = sharp            # sharp | integer
//   colour = green           # white | green | amber (unset: the adapter's own phosphor)
//   pause-on-focus-loss = yes
//   early-frames = yes       # no: every frame on the fixed grid
//   adapter = cga            # cga | hercules
//   auto-fire = no
//   speed = 100              # 100 | 90 | 80 | 70 | 60 (percent of the game's pace)
//   esc-guard = yes
//   [keys]                   # the player's key = the PC key it sends (the input script's names)
//   Z = Space
//   [pad]                    # a pad button = the PC key it sends
//   south = Space
//
// The game reads none of it. Each key is one row of host/settings/settings_table.h, which reads and
// writes it; the lines are cut and classified once for the reader and the writer (settings_lines.h).
// Keys above the section header count as the machine's. A key that is missing, unknown or holds a
// bad value keeps its default; the first such line is named in one warning, and the file is left
// as it is until the player changes something, so a typo never costs the rest of the file.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/settings/settings_table.h"

namespace kal {

// The largest settings file read: many times what the game writes, a few kilobytes.
inline constexpr std::size_t kSettingsMaxBytes = 16u << 10;
// $XDG_CONFIG_HOME/kaldreon/kaldreon.conf, else ~/.config/kaldreon/kaldreon.conf; empty when
// neither variable is set.
std::filesystem::path DefaultSettingsPath();

struct SettingsRead {
  Settings settings;
  std::string warning;       // empty, or one line naming the file and the first bad line
  std::string text = {};     // the file as it was read, for the writer to change
  bool keysRefused = false;  // its [keys] map was refused whole: the game uses the default keys
};
// A missing file gives the defaults and no warning; one that is not a regular file (never waited
// on) or is larger than kSettingsMaxBytes gives the defaults and a warning.
SettingsRead ReadSettings(const std::filesystem::path& file);
SettingsRead ParseSettings(const std::string& text, const std::string& fileName);

// A new file: every key with its comment.
std::string FormatSettings(const Settings& s);
// The file's text with the rows named set to their values in s, and all else the player wrote
// kept: comments, blank lines, the other keys as they stand (a bad value among them too). A key
// the file lacks is added to its section, with its comment; a line no row reads (an unknown key,
// a section of no setting, a line that is no setting) is kept as a comment, so that the file
// reads back without a warning. An empty text gives FormatSettings(s).
std::string EditSettings(const std::string& text, const Settings& s, const SettingRowSet& rows);
// Writes the file whole or not at all: a scratch file of its own beside it (the file's name, the
// mark ".kaldreon-unfinished-" and six characters), flushed to the disk, renamed over the old
// one, the directory flushed after. Creates the directory when it is missing; a symbolic link
// stays one (its target is replaced, only when it is a regular file or not there yet). Scratch
// files with that mark that a killed write left are removed; no other file is. A file that cannot
// be read whole (too large, unreadable) is never replaced, nor is one written that would be too
// large to read back. On failure the old file is untouched, no scratch file is left and the
// reason is returned.
// The rows named are set to their values in s, the rest of the file stays as the file on the disk
// has it now (EditSettings).
std::optional<std::string> WriteSettings(const std::filesystem::path& file, const Settings& s,
                                         const SettingRowSet& rows = kAllSettingRows);

}  // namespace kal
