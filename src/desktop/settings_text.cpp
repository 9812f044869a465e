// The settings file's text as the writer makes it: a new file from the table, or the player's file
// with the rows that changed set and everything else left as the player wrote it.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/settings.h"
#include "desktop/settings_lines.h"
#include "host/settings/settings_table.h"

namespace kal {

namespace {

std::size_t RowIndex(const SettingRow& row) {
  return static_cast<std::size_t>(&row - SettingRows().data());
}

bool Blank(const SettingsLine& l) {
  return l.kind == SettingsLine::Blank;
}

// The section a row's lines are in, as the reader names it.
bool InRowSection(const SettingsLine& l, const SettingRow& row) {
  return l.section == row.section || (l.section.empty() && row.section == "machine");
}

// A setting's line with its value replaced, the rest of the line (a comment after it) kept; a
// comment right after an empty value would otherwise join the new value.
void SetValue(SettingsLine& l, std::string_view value) {
  const bool joins = l.valueEnd < l.text.size() && l.valueAt == l.valueEnd;
  l.text = l.text.substr(0, l.valueAt) + std::string(value) + (joins ? " " : "") + l.text.substr(l.valueEnd);
}

}  // namespace

std::string FormatSettings(const Settings& s) {
  std::string out =
      "# Kaldreon's machine settings, written by the game when you change something in its\n"
      "# window. Options on the command line win over this file for their run.\n";
  std::string_view section;
  for (const SettingRow& row : SettingRows()) {
    if (row.section != section) {
      section = row.section;
      out.append("[").append(section).append("]\n");
    }
    out.append("# ").append(row.comment).append("\n");
    SettingEntries entries;
    row.write(row, s, entries);
    for (const auto& [key, value] : entries) out += key + " = " + value + "\n";
    // A map's example is a whole line of it ("Space = Space").
    if (entries.empty() && !row.key.empty())
      out.append("# ").append(row.key).append(" = ").append(row.example).append("\n");
    if (entries.empty() && row.key.empty() && !row.example.empty())
      out.append("# ").append(row.example).append("\n");
  }
  return out;
}

std::string EditSettings(const std::string& text, const Settings& s, const SettingRowSet& changed) {
  if (text.empty()) return FormatSettings(s);
  // A [keys] map the reader refused whole left the game on the default keys: its lines give way
  // to those (kept as comments), as a value that cannot be read gives way to the one that stands
  // for it, so the file written never warns again of what the player was told at the start.
  SettingRowSet rows = changed;
  if (ParseSettings(text, std::string()).keysRefused)
    for (const SettingRow& row : SettingRows())
      if (row.section == "keys") rows.set(RowIndex(row));
  SettingsLines file = SplitSettingsLines(text);
  std::vector<SettingsLine>& lines = file.lines;

  // What each row holds now; an entry is struck off once a line holds it.
  std::vector<SettingEntries> wanted(SettingRows().size());
  for (const SettingRow& row : SettingRows()) row.write(row, s, wanted[RowIndex(row)]);

  for (SettingsLine& l : lines) {
    const bool known = KnownSettingsSection(l.section);
    if (l.kind == SettingsLine::NoSetting || (l.kind == SettingsLine::Header && !known) ||
        (l.kind == SettingsLine::Setting && !known)) {
      l.text = "# " + l.text;  // the player's line, kept where it can do no harm
      continue;
    }
    if (l.kind != SettingsLine::Setting) continue;
    const SettingRow* row = FindSettingRow(l.section, l.key);
    if (row == nullptr) {
      l.text = "# " + l.text;
      continue;
    }
    Settings held = s;
    const bool readable = ReadSetting(*row, l.key, l.Value(), held);
    // A row that changed is set; a value that cannot be read gives way to the one that stands for it.
    if (!rows[RowIndex(*row)] && readable) continue;
    SettingEntries& entries = wanted[RowIndex(*row)];
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == l.key; });
    if (entry == entries.end()) {
      l.text = "# " + l.text;  // the row holds nothing under this key any more
      continue;
    }
    if (!readable || !row->same(held, s)) SetValue(l, entry->second);
  }
  // Every line of a key that changed is set, so a key struck off only after the whole file.
  for (const SettingsLine& l : lines) {
    if (l.kind != SettingsLine::Setting || !KnownSettingsSection(l.section)) continue;
    if (const SettingRow* row = FindSettingRow(l.section, l.key)) {
      SettingEntries& entries = wanted[RowIndex(*row)];
      std::erase_if(entries, [&](const auto& e) { return e.first == l.key; });
    }
  }

  // The keys the file lacks go at the end of their section, after its last line that is not
  // blank. A section the file lacks is begun after the file's last line, after every addition to
  // the sections the file has: a new header never takes over what belongs to the one above it.
  std::vector<std::vector<std::string>> after(lines.size() + 1);  // inserted after line i - 1
  std::vector<std::string> made;  // the sections begun at the end, their lines
  std::vector<std::string_view> madeSections;
  for (const SettingRow& row : SettingRows()) {
    const SettingEntries& entries = wanted[RowIndex(row)];
    if (!rows[RowIndex(row)] || entries.empty()) continue;
    std::optional<std::size_t> last;
    bool hasHeader = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!InRowSection(lines[i], row)) continue;
      hasHeader = hasHeader || lines[i].kind == SettingsLine::Header;
      if (!Blank(lines[i])) last = i;
    }
    std::vector<std::string> added;
    const bool begun = std::find(madeSections.begin(), madeSections.end(), row.section) != madeSections.end();
    const bool makes = !last && !hasHeader;
    if (makes && !begun) {
      madeSections.push_back(row.section);
      added.push_back(std::string("[").append(row.section).append("]"));
    }
    // A map's comment heads its section: it comes with the section when that is new.
    if (!row.key.empty() || (makes && !begun)) added.push_back(std::string("# ").append(row.comment));
    for (const auto& [key, value] : entries) added.push_back(key + " = " + value);
    auto& slot = makes ? made : after[*last + 1];
    slot.insert(slot.end(), added.begin(), added.end());
  }
  after[lines.size()].insert(after[lines.size()].end(), made.begin(), made.end());

  std::string out;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    for (const std::string& a : after[i]) {
      // A file whose last line has no newline gets one before what follows it.
      if (!out.empty() && out.back() != '\n') out += file.newline;
      out += a + file.newline;
    }
    if (i == lines.size()) break;
    out += lines[i].text;
    if (i + 1 < lines.size() || file.endsInNewline) out += "\n";
  }
  return out;
}

}  // namespace kal
