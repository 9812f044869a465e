#include "shell/help_text.h"

namespace kal {

namespace {

constexpr std::size_t kNameColumn = 2, kHelpColumn = 30;

// Words of text filled into lines of at most kHelpWidth columns, the first going on from column
// `at` of out's last line, the others starting at column `indent`.
void Fill(std::string& out, std::string_view text, std::size_t at, std::size_t indent) {
  std::size_t column = at;
  bool lineStart = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (word.empty()) continue;
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      out.append("\n").append(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  out += "\n";
}

std::string OptionName(const CLI::Option& o) {
  std::string name;
  for (const std::string& l : o.get_lnames()) name += (name.empty() ? "--" : ", --") + l;
  // CLI11 adds its checks' names after a colon (DIR:DIR, N:INT in [1 - 1000]): the value's name
  // alone says it.
  const std::string type = o.get_type_name().substr(0, o.get_type_name().find(':'));
  if (o.get_type_size_max() > 0 && !type.empty()) name += " " + type;
  return name;
}

}  // namespace

std::string HelpText(const CLI::App& app, const std::vector<std::string>& groups, std::string_view after) {
  std::string out = "Usage: " + app.get_name() + " [OPTION]...\n";
  Fill(out, app.get_description(), 0, 0);
  for (const std::string& group : groups) {
    const auto options = app.get_options([&group](const CLI::Option* o) { return o->get_group() == group; });
    if (options.empty()) continue;
    out += "\n" + group + ":\n";
    for (const CLI::Option* o : options) {
      const std::string name = std::string(kNameColumn, ' ') + OptionName(*o);
      out += name;
      // A long name has its help on the next line.
      if (name.size() + 2 > kHelpColumn) {
        out.append("\n").append(kHelpColumn, ' ');
      } else {
        out += std::string(kHelpColumn - name.size(), ' ');
      }
      Fill(out, o->get_description(), kHelpColumn, kHelpColumn);
    }
  }
  if (!after.empty()) {
    out += "\n";
    Fill(out, after, 0, 0);
  }
  return out;
}

}  // namespace kal
