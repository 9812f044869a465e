#include "desktop/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "desktop/settings_lines.h"
#include "host/settings/settings_table.h"
#include "machine/exit_status.h"
#include "machine/record/host_file.h"

namespace kal {

namespace {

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

void Warn(std::string& warning, const std::string& fileName, std::size_t line, const std::string& what) {
  if (!warning.empty()) return;  // one line: the first fault
  warning = std::string(kProgramName) + ": " + fileName + ":" + std::to_string(line) + ": " + what;
}

// A write's scratch file: the settings file's name, this mark and mkstemp's six characters. The
// mark is the game's own, so a file the player keeps beside the settings (kaldreon.conf.backup,
// kaldreon.conf.old) is never taken for one.
constexpr std::string_view kScratchMark = ".kaldreon-unfinished-";

bool IsScratchName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Scratch files that a write killed half-way left behind: ours to remove once they are older
// than any write in progress can be.
void RemoveStaleScratch(const std::filesystem::path& target) {
  constexpr auto kStale = std::chrono::minutes(1);
  const std::string prefix = target.filename().string() + std::string(kScratchMark);
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    if (!IsScratchName(entry.path().filename().string(), prefix)) continue;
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
  SettingsRead read;
  read.text = text;
  std::size_t keysLeftUnplayable = 0;  // the line after which the keys lack one the game needs; 0: none
  const SettingsLines file = SplitSettingsLines(text);
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const SettingsLine& l = file.lines[i];
    const auto warn = [&](const std::string& what) { Warn(read.warning, fileName, i + 1, what); };
    if (l.kind == SettingsLine::NoSetting) warn("not a 'key = value' line");
    if (l.kind != SettingsLine::Setting) continue;
    // Keys above any section header are the machine's too: a file of a few hand-written lines
    // needs no header.
    if (!KnownSettingsSection(l.section)) {
      warn(SectionsRead() + "; '" + l.key + "' is ignored");
      continue;
    }
    const SettingRow* row = FindSettingRow(l.section, l.key);
    if (row == nullptr) {
      warn("unknown key '" + l.key + "' is ignored");
      continue;
    }
    std::string why;
    const std::string value(l.Value());
    if (!row->read(*row, l.key, value, read.settings, why))  // every good line still counts
      warn(why.empty() ? "'" + value + "' is not a value for " + l.key + "; the default is used" : why);
    if (!MissingNeededKey(read.settings.keys))
      keysLeftUnplayable = 0;
    else if (keysLeftUnplayable == 0)
      keysLeftUnplayable = i + 1;
  }
  // A map the game cannot be played with is refused whole, at the line that made it so.
  if (keysLeftUnplayable > 0)
    if (const auto why = RefuseUnplayableKeys(read.settings.keys)) {
      Warn(read.warning, fileName, keysLeftUnplayable, *why);
      read.keysRefused = true;
    }
  return read;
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
  // The file as it is now, not as the run began: what the player edited meanwhile stays too. A
  // file that cannot be read whole is never replaced: the player's lines in it would be lost.
  std::string onDisk;
  const HostRead read = ReadHostFile(target, kSettingsMaxBytes, onDisk);
  if (read != HostRead::Ok && read != HostRead::Missing)
    return target.string() + ": cannot be read whole" +
           (read == HostRead::Failed ? "" : " (it " + HostReadReason(read, kSettingsMaxBytes) + ")") +
           ", so it is left as it is; the changes count for this run only";
  const std::string text = EditSettings(read == HostRead::Ok ? onDisk : std::string(), s, rows);
  // Nor is a file written that the next start would refuse to read.
  if (text.size() > kSettingsMaxBytes)
    return target.string() + ": with the changes it would be larger than the " +
           std::to_string(kSettingsMaxBytes >> 10) +
           " KB it may be, so it is left as it is; the changes count for this run only";
  RemoveStaleScratch(target);
  // A name of its own, so two runs writing at once never write into one scratch file.
  std::string scratch = target.string() + std::string(kScratchMark) + "XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return target.string() + ": " + std::strerror(errno);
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
