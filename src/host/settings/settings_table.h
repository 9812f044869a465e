// Every setting of the settings file is one row here: its section and key, the field of Settings it
// fills, how its value is read and written, the comment above it in a new file, its command-line
// option or switches and their help. The file's reader and writer, the command line's options and
// their precedence over the file, and --help all walk this table; nothing else names a key.
//
// A row with an empty key owns every key of its section (a map such as "PLAYERKEY = PCKEY"): its
// read gets each key and value, its write gives back every entry it holds.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/settings/settings.h"

namespace kal {

// Which rows of the settings table a write changes, by their place in the table.
using SettingRowSet = std::bitset<64>;
inline constexpr SettingRowSet kAllSettingRows{~0ULL};

// The headings of --help, in the order it prints them.
enum class OptionGroup : uint8_t { Game, Window, Sound, Input, Settings, Information };
std::string_view OptionGroupName(OptionGroup g);

// A switch sets its row to one value: --windowed is fullscreen = no.
struct SettingSwitch {
  std::string_view option = {};  // empty: none
  std::string_view value = {};   // the value as the file writes it
  std::string_view help = {};
};

using SettingEntries = std::vector<std::pair<std::string, std::string>>;  // key, value

// How the machine menu offers a row: its label there (empty: not offered), and for a map the page
// that edits it. A value's words or range are its steps; a note shows while the value differs
// from the one the menu opened on.
enum class MenuKind : uint8_t { Value, KeysPage, PadPage };
struct SettingMenu {
  std::string_view label = {};
  MenuKind kind = MenuKind::Value;
  std::string_view note = {};
  // The note shows only while a recording is made or played: the row changes at once otherwise.
  bool noteWhileRecording = false;
  std::string_view unit = {};  // after the value: "%"
  // The words run from the most to the least (the speed, 100 down to 60): Right steps toward the
  // first, as the value grows, and Left toward the last, both stopping at the ends.
  bool descending = false;
};

struct SettingRow {
  std::string_view section = {};  // "machine"
  std::string_view key = {};      // empty: every key of the section
  std::string_view comment = {};  // the line above the key in a new file (without "# ")
  // Shown commented out in a new file while the row is unset: a value ("1280x960"), or for a map
  // a whole line of it ("Space = Space").
  std::string_view example = {};
  // The values it takes, when they are words, as the file writes them; a choice's field holds
  // the index of its word, a yes-or-no's is false for the first and true for the second.
  std::span<const std::string_view> words = {};
  int min = 0, max = 0;  // a number's range
  // The command line: an option that takes a value, and up to two switches.
  std::string_view option = {};   // "--volume"; empty: none
  std::string_view metavar = {};  // "N"
  std::string_view help = {};
  std::array<SettingSwitch, 2> switches = {};
  OptionGroup group = OptionGroup::Window;
  SettingMenu menu = {};
  // The browser tab: whether it has the row at all (a tab never opens fullscreen or places its
  // window), and an older name its address and kept lines may give it, with that name's own words
  // when they differ (hercules=yes is adapter=hercules).
  bool tab = true;
  std::string_view tabAlias = {};
  std::span<const std::string_view> tabAliasWords = {};
  // Reading: false for a value the row does not take (s is then left as it was), with why when
  // the row can say more than that the value is not one of its own.
  bool (*read)(const SettingRow& row, std::string_view key, std::string_view value, Settings& s,
               std::string& why) = nullptr;
  // Writing: what the row holds, as key and value; none while it is unset.
  void (*write)(const SettingRow& row, const Settings& s, SettingEntries& out) = nullptr;
  bool (*same)(const Settings& a, const Settings& b) = nullptr;
  void (*take)(const Settings& from, Settings& to) = nullptr;  // the row's field from one to the other
};

std::span<const SettingRow> SettingRows();

// row.read, for a caller that needs no reason.
inline bool ReadSetting(const SettingRow& row, std::string_view key, std::string_view value, Settings& s) {
  std::string why;
  return row.read(row, key, value, s, why);
}

// A row's value as the file writes it ("80", "sharp"); empty while it is unset, and for a map.
std::string SettingText(const SettingRow& row, const Settings& s);

// A value as an option gives it: the value itself, or for a map one entry, "PLAYERKEY=PCKEY".
bool ReadSettingText(const SettingRow& row, std::string_view text, Settings& s, std::string& why);

// The row that reads key in section (the headerless top of the file counts as [machine]), or
// nullptr.
const SettingRow* FindSettingRow(std::string_view section, std::string_view key);
bool KnownSettingsSection(std::string_view section);

// The rows in which a and b differ.
SettingRowSet DifferingRows(const Settings& a, const Settings& b);
// A change heard whole: the rows in which was and now differ, taken from now into kept (the rest
// of kept stays as it is). False when kept held them already.
bool TakeChangedRows(const Settings& was, const Settings& now, Settings& kept);

// What a row takes, in words: "a number from 0 to 100", "yes or no", "one of sharp, integer".
std::string WhatItTakes(const SettingRow& row);

// The browser tab's settings, as its address's options and the page's kept lines give them: NAME
// and VALUE, the row's key (a map's section, with PLAYERKEY=PCKEY for its value) and the value as
// the file writes it, or the row's older name. Nothing when it was taken; else why not: empty for
// a name the tab has no row for, otherwise what is wrong with the value.
std::optional<std::string> ReadTabSetting(std::string_view name, std::string_view value, Settings& s);
// The names the tab takes, "volume, scale, ...".
std::string TabSettingNames();
// The lines the page keeps for the next visit: every row the tab has, NAME=VALUE.
std::string FormatTabSettings(const Settings& s);
// The kept lines read over s, NAME=VALUE (and an older page's "key Z=Esc"); a line that no longer
// reads is let go, named in letGo (one line each).
void ReadTabSettings(std::string_view lines, Settings& s, std::string& letGo);

}  // namespace kal
