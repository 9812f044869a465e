// The settings file's text as the writer makes it: a new file from the table, or the player's file
// with the rows that changed set and everything else left as the player wrote it.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/settings.h"
#include "host/settings/settings_table.h"

namespace kal {

namespace {

constexpr std::string_view kBlank = " \t\r";

std::string_view TrimView(std::string_view s) {
  const auto first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

std::size_t RowIndex(const SettingRow& row) {
  return static_cast<std::size_t>(&row - SettingRows().data());
}

// One line of the file as the reader sees it.
struct Line {
  std::string text;        // as in the file, without its '\n'
  std::string section;     // the section it is in ("" above the first header)
  bool header = false;     // a [section] line
  bool setting = false;    // key = value
  bool noSetting = false;  // neither a comment nor a blank line nor a header nor a setting
  std::string key;
  std::size_t valueAt = 0, valueEnd = 0;  // the value's place in text
};

// The reader's rules: indentation means nothing, a byte-order mark opens the file, '#' and ';'
// start a comment line, '=' or ':' ends the key, and '#' or ';' after white space ends the value.
Line ClassifyLine(std::string text, const std::string& section, bool first) {
  Line l;
  l.text = std::move(text);
  l.section = section;
  std::size_t at = 0;
  if (first && l.text.starts_with("\xEF\xBB\xBF")) at = 3;
  at = std::min(l.text.find_first_not_of(" \t", at), l.text.size());
  const std::string_view rest = std::string_view(l.text).substr(at);
  const std::string_view bare = TrimView(rest);
  if (bare.empty() || bare[0] == '#' || bare[0] == ';') return l;
  if (bare[0] == '[') {
    const auto close = bare.find(']');
    if (close == std::string_view::npos) {
      l.noSetting = true;
      return l;
    }
    l.header = true;
    l.section = std::string(TrimView(bare.substr(1, close - 1)));
    return l;
  }
  const auto delimiter = rest.find_first_of("=:");
  if (delimiter == std::string_view::npos) {
    l.noSetting = true;
    return l;
  }
  l.setting = true;
  l.key = std::string(TrimView(rest.substr(0, delimiter)));
  std::size_t v = at + delimiter + 1;
  while (v < l.text.size() && (l.text[v] == ' ' || l.text[v] == '\t')) ++v;
  std::size_t end = l.text.size();
  for (std::size_t i = v + 1; i < l.text.size(); ++i) {
    if ((l.text[i] == '#' || l.text[i] == ';') && (l.text[i - 1] == ' ' || l.text[i - 1] == '\t')) {
      end = i;
      break;
    }
  }
  while (end > v && kBlank.find(l.text[end - 1]) != std::string_view::npos) --end;
  l.valueAt = v;
  l.valueEnd = end;
  return l;
}

std::string Value(const Line& l) {
  return l.text.substr(l.valueAt, l.valueEnd - l.valueAt);
}

// The section a row's lines are in, as ClassifyLine names it.
bool InRowSection(const Line& l, const SettingRow& row) {
  return l.section == row.section || (l.section.empty() && row.section == "machine");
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

std::string EditSettings(const std::string& text, const Settings& s, const SettingRowSet& rows) {
  if (text.empty()) return FormatSettings(s);
  const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<Line> lines;
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(ClassifyLine(text.substr(at, end - at), section, lines.empty()));
    section = lines.back().section;
    at = end + 1;
  }
  const bool endsInNewline = text.back() == '\n';

  // What each row holds now; an entry is struck off once a line holds it.
  std::vector<SettingEntries> wanted(SettingRows().size());
  for (const SettingRow& row : SettingRows()) row.write(row, s, wanted[RowIndex(row)]);

  for (Line& l : lines) {
    const bool known = KnownSettingsSection(l.section);
    if (l.noSetting || (l.header && !known) || (l.setting && !known)) {
      l.text = "# " + l.text;  // the player's line, kept where it can do no harm
      continue;
    }
    if (!l.setting) continue;
    const SettingRow* row = FindSettingRow(l.section, l.key);
    if (row == nullptr) {
      l.text = "# " + l.text;
      continue;
    }
    Settings held = s;
    const bool readable = ReadSetting(*row, l.key, Value(l), held);
    // A row that changed is set; a value that cannot be read gives way to the one that stands for it.
    if (!rows[RowIndex(*row)] && readable) continue;
    SettingEntries& entries = wanted[RowIndex(*row)];
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == l.key; });
    if (entry == entries.end()) {
      l.text = "# " + l.text;  // the row holds nothing under this key any more
      continue;
    }
    if (!readable || !row->same(held, s))
      l.text = l.text.substr(0, l.valueAt) + entry->second + l.text.substr(l.valueEnd);
  }
  // Every line of a key that changed is set, so a key struck off only after the whole file.
  for (const Line& l : lines) {
    if (!l.setting || !KnownSettingsSection(l.section)) continue;
    if (const SettingRow* row = FindSettingRow(l.section, l.key)) {
      SettingEntries& entries = wanted[RowIndex(*row)];
      std::erase_if(entries, [&](const auto& e) { return e.first == l.key; });
    }
  }

  // The keys the file lacks go at the end of their section: after its last line that is not
  // blank, the section made at the end of the file when there is none.
  std::vector<std::vector<std::string>> after(lines.size() + 1);  // inserted after line i - 1
  std::vector<std::string_view> made;                             // sections begun at the end
  for (const SettingRow& row : SettingRows()) {
    const SettingEntries& entries = wanted[RowIndex(row)];
    if (!rows[RowIndex(row)] || entries.empty()) continue;
    std::optional<std::size_t> last;
    bool hasHeader = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!InRowSection(lines[i], row)) continue;
      hasHeader = hasHeader || lines[i].header;
      if (!TrimView(lines[i].text).empty()) last = i;
    }
    std::vector<std::string> added;
    if (!last && !hasHeader && std::find(made.begin(), made.end(), row.section) == made.end()) {
      made.push_back(row.section);
      added.push_back(std::string("[").append(row.section).append("]"));
    }
    // A map's comment heads its section: it comes with the section when that is new.
    if (!row.key.empty() || !added.empty()) added.push_back(std::string("# ").append(row.comment));
    for (const auto& [key, value] : entries) added.push_back(key + " = " + value);
    auto& slot = after[last ? *last + 1 : lines.size()];
    slot.insert(slot.end(), added.begin(), added.end());
  }

  std::string out;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    for (const std::string& a : after[i]) {
      // A file whose last line has no newline gets one before what follows it.
      if (!out.empty() && out.back() != '\n') out += newline;
      out += a + newline;
    }
    if (i == lines.size()) break;
    out += lines[i].text;
    if (i + 1 < lines.size() || endsInNewline) out += "\n";
  }
  return out;
}

}  // namespace kal
