/*
 * Cuts the text at each LF and sorts each piece into a kind, working out a key and the bounds of a
 * value for settings. The section is carried from line to line: a header returns its own name,
 * which is then handed to the lines below it. Values are kept as offsets into the line's full
 * text, so one can be replaced without disturbing what surrounds it.
 */
#include "desktop/settings_lines.h"

#include <algorithm>

namespace kal {

namespace {

constexpr std::string_view kWhite = " \t\r\v\f";

bool IsWhite(char c) {
  return kWhite.find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

SettingsLine Classify(std::string text, const std::string& section, bool first) {
  SettingsLine l;
  l.text = std::move(text);
  l.section = section;
  std::size_t at = first && l.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // On a blank line the search gives npos, which substr would throw on; the minimum turns it into
  // an empty rest.
  at = std::min(l.text.find_first_not_of(kWhite, at), l.text.size());
  const std::string_view rest = std::string_view(l.text).substr(at);
  if (Trim(rest).empty()) return l;
  if (rest[0] == '#' || rest[0] == ';') {
    l.kind = SettingsLine::Comment;
    return l;
  }
  if (rest[0] == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) {
      l.kind = SettingsLine::NoSetting;
      return l;
    }
    l.kind = SettingsLine::Header;
    l.section = std::string(Trim(rest.substr(1, close - 1)));
    return l;
  }
  const auto delimiter = rest.find_first_of("=:");
  const std::string_view key =
      delimiter == std::string_view::npos ? std::string_view{} : Trim(rest.substr(0, delimiter));
  // Catches both a line without a delimiter and one such as "= 5".
  if (key.empty()) {
    l.kind = SettingsLine::NoSetting;
    return l;
  }
  l.kind = SettingsLine::Setting;
  l.key = std::string(key);
  // The value ends where a comment begins: a '#' or ';' after white space, the white space right
  // after the '=' included ("volume = # none" has an empty value).
  const std::size_t from = at + delimiter + 1;
  std::size_t end = l.text.size();
  // The delimiter precedes from, so i - 1 stays in range. In "volume = 80  # loud" the scan stops
  // at 13 and trimming leaves 9 to 11; "80#x" stays whole.
  for (std::size_t i = from; i < l.text.size(); ++i) {
    if ((l.text[i] == '#' || l.text[i] == ';') && IsWhite(l.text[i - 1])) {
      end = i;
      break;
    }
  }
  std::size_t v = from;
  while (v < end && IsWhite(l.text[v])) ++v;
  while (end > v && IsWhite(l.text[end - 1])) --end;
  l.valueAt = v;
  l.valueEnd = end;
  return l;
}

}  // namespace

SettingsLines SplitSettingsLines(std::string_view text) {
  SettingsLines out;
  if (text.find("\r\n") != std::string_view::npos) out.newline = "\r\n";
  out.endsInNewline = !text.empty() && text.back() == '\n';
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.lines.push_back(Classify(std::string(text.substr(at, end - at)), section, out.lines.empty()));
    section = out.lines.back().section;
    // Text ending in LF yields no extra blank line, so endsInNewline records that ending.
    at = end + 1;
  }
  return out;
}

}  // namespace kal
