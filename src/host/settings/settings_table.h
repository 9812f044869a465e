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

// The row that reads key in section (the headerless top of the file counts as [machine]), or
// nullptr.
const SettingRow* FindSettingRow(std::string_view section, std::string_view key);
bool KnownSettingsSection(std::string_view section);

// The rows in which a and b differ.
SettingRowSet DifferingRows(const Settings& a, const Settings& b);

}  // namespace kal
