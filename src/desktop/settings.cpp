#include "desktop/settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "host/settings/settings_table.h"
#include "machine/exit_status.h"
#include "machine/record/host_file.h"

namespace kal {

namespace {

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// inih takes ';' after a value as a comment; we also take '#' after white space, as the file we
// write shows it.
std::string StripComment(std::string_view value) {
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return Trim(value.substr(0, i));
  }
  return Trim(value);
}

// "only a [machine] section is read", or every section the table has.
std::string SectionsRead() {
  std::vector<std::string_view> sections;
  for (const SettingRow& row : SettingRows())
    if (std::find(sections.begin(), sections.end(), row.section) == sections.end())
      sections.push_back(row.section);
  // Built by appends: GCC 12 at -O2 takes a literal added to a temporary string for an overlap.
  std::string said = sections.size() == 1 ? "only a " : "only the ";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) said.append(i + 1 == sections.size() ? " and " : ", ");
    said.append("[").append(sections[i]).append("]");
  }
  said.append(sections.size() == 1 ? " section is read" : " sections are read");
  return said;
}

struct Parse {
  Settings settings;
  std::string fileName;
  std::string warning;
  int line = 0;                // the line inih is on: it reads one line per call of the reader
  int keysLeftUnplayable = 0;  // the line after which the keys lack one the game needs; 0: none
};

void Warn(Parse& p, const std::string& what) {
  if (!p.warning.empty()) return;  // one line: the first fault
  p.warning = std::string(kProgramName) + ": " + p.fileName + ":" + std::to_string(p.line) + ": " + what;
}

int Handle(void* user, const char* section, const char* name, const char* rawValue) {
  Parse& p = *static_cast<Parse*>(user);
  const std::string key = name;
  const std::string value = StripComment(rawValue);
  // Keys above any section header are the machine's too: a file of a few hand-written lines needs
  // no header.
  if (!KnownSettingsSection(section)) {
    Warn(p, SectionsRead() + "; '" + key + "' is ignored");
    return 1;
  }
  const SettingRow* row = FindSettingRow(section, key);
  if (row == nullptr) {
    Warn(p, "unknown key '" + key + "' is ignored");
    return 1;
  }
  std::string why;
  if (!row->read(*row, key, value, p.settings, why))
    Warn(p, why.empty() ? "'" + value + "' is not a value for " + key + "; the default is used" : why);
  if (!MissingNeededKey(p.settings.keys))
    p.keysLeftUnplayable = 0;
  else if (p.keysLeftUnplayable == 0)
    p.keysLeftUnplayable = p.line;
  return 1;  // go on: every good line still counts
}

struct Reader {
  std::istringstream in;
  Parse* parse;
};

char* ReadLine(char* str, int num, void* stream) {
  Reader& r = *static_cast<Reader*>(stream);
  if (num <= 1 || !r.in.getline(str, num)) {
    if (r.in.fail() && !r.in.eof() && num > 1) {
      // A line longer than inih's buffer: the rest of it is skipped. A long comment is harmless;
      // any other such line is reported as damaged.
      r.in.clear();
      r.in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      ++r.parse->line;
      const char first = str[std::strspn(str, " \t")];
      if (first != '#' && first != ';') Warn(*r.parse, "line too long");
      str[0] = '\0';
      return str;
    }
    return nullptr;
  }
  ++r.parse->line;
  // Indentation means nothing here; to inih an indented line would continue the value above.
  const std::size_t indent = std::strspn(str, " \t");
  if (indent > 0) std::memmove(str, str + indent, std::strlen(str + indent) + 1);
  // inih wants the newline kept; getline dropped it.
  const std::size_t n = std::strlen(str);
  if (n + 1 < static_cast<std::size_t>(num)) {
    str[n] = '\n';
    str[n + 1] = '\0';
  }
  return str;
}

// Scratch files (the name, a dot and six characters of mkstemp's) that a write killed half-way
// left behind: ours to remove once they are older than any write in progress can be.
void RemoveStaleScratch(const std::filesystem::path& target) {
  constexpr auto kStale = std::chrono::minutes(1);
  const std::string prefix = target.filename().string() + ".";
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code tec;
    const auto written = std::filesystem::last_write_time(entry.path(), tec);
    if (!tec && now - written > kStale) ::unlink(entry.path().c_str());
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::filesystem::path DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/')
    return std::filesystem::path(config) / "kaldreon" / "kaldreon.conf";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / ".config" / "kaldreon" / "kaldreon.conf";
  return {};
}

SettingsRead ParseSettings(const std::string& text, const std::string& fileName) {
  Parse p;
  p.fileName = fileName;
  Reader r{std::istringstream(text), &p};
  const int result = ini_parse_stream(ReadLine, &r, Handle, &p);
  // inih gives the line of the first line it could not parse at all (no '=', no ']').
  if (result > 0 && p.warning.empty()) {
    p.line = result;
    Warn(p, "not a 'key = value' line");
  }
  // A map the game cannot be played with is refused whole, at the line that made it so.
  if (p.keysLeftUnplayable > 0)
    if (const auto why = RefuseUnplayableKeys(p.settings.keys)) {
      p.line = p.keysLeftUnplayable;
      Warn(p, *why);
    }
  return {p.settings, p.warning, text};
}

SettingsRead ReadSettings(const std::filesystem::path& file) {
  std::string text;
  const HostRead read = ReadHostFile(file, kSettingsMaxBytes, text);
  if (read == HostRead::Missing) return {};
  if (read != HostRead::Ok)
    return {Settings{},
            std::string(kProgramName) + ": " + file.string() + ": cannot be read" +
                (read == HostRead::Failed ? "" : " (it " + HostReadReason(read, kSettingsMaxBytes) + ")") +
                "; the defaults are used"};
  return ParseSettings(text, file.string());
}

std::optional<std::string> WriteSettings(const std::filesystem::path& file, const Settings& s,
                                         const SettingRowSet& rows) {
  std::error_code ec;
  // A settings file linked from elsewhere (a dotfiles repository) stays a link: the target is
  // what is replaced.
  std::filesystem::path target = file;
  if (std::filesystem::is_symlink(file, ec)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
    if (!ec) target = resolved;
  }
  // Only a regular file (or none yet) is ever replaced: a device, a FIFO or a directory under
  // the name, or behind its link, is left as it is, whoever runs the game.
  const auto type = std::filesystem::status(target, ec).type();
  if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
    return target.string() + ": not a regular file; it is left as it is";
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::create_directories(dir, ec);
  RemoveStaleScratch(target);
  // A name of its own, so two runs writing at once never write into one scratch file.
  std::string scratch = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return target.string() + ": " + std::strerror(errno);
  // The file as it is now, not as the run began: what the player edited meanwhile stays too.
  const std::string text = EditSettings(ReadSettings(target).text, s, rows);
  const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const int err = written ? errno : writeError;
    ::unlink(scratch.c_str());
    return target.string() + ": " + std::strerror(err);
  }
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(scratch.c_str());
    return target.string() + ": " + std::strerror(err);
  }
  // The rename itself reaches the disk only with its directory.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

}  // namespace kal
