// The settings file cut into lines and each line classified, once, for the reader and the writer
// alike: what one takes for a setting, the other edits as that setting, so a change the player
// makes in the window always reads back at the next start.
//
// The rules: lines end at LF (a CR before it is white space); a byte-order mark may open the file;
// white space (space, tab, CR, VT, FF) before and after anything means nothing and never joins a
// line to the one above; '#' or ';' first on a line makes it a comment; "[name]" opens a section
// (white space inside the brackets means nothing, anything after ']' is ignored); "key = value" or
// "key : value" is a setting, its value ending at a '#' or ';' that follows white space. Lines
// above any header are in the section "" (the machine's). Any other line is no setting. A line
// may be as long as the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

struct SettingsLine {
  enum Kind : unsigned char { Blank, Comment, Header, Setting, NoSetting };
  std::string text;     // as in the file, without its LF
  std::string section;  // the section it is in; a header's own name
  Kind kind = Blank;
  std::string key;                        // a setting's key
  std::size_t valueAt = 0, valueEnd = 0;  // a setting's value, as a place in text
  std::string_view Value() const { return std::string_view(text).substr(valueAt, valueEnd - valueAt); }
};

struct SettingsLines {
  std::vector<SettingsLine> lines;
  bool endsInNewline = false;
  std::string newline = "\n";  // "\r\n" where the file uses it
};

SettingsLines SplitSettingsLines(std::string_view text);

}  // namespace kal
