#include "desktop/settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>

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

bool ParseInt(std::string_view text, int& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

bool ParseBool(const std::string& v, bool& out) {
  if (v == "yes" || v == "true" || v == "on" || v == "1") {
    out = true;
  } else if (v == "no" || v == "false" || v == "off" || v == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

// WxH, or WxH+X+Y (X and Y may be negative: -X as in X11 geometry is not taken, +-X is).
bool ParseWindow(const std::string& v, WindowPlace& out) {
  const auto x = v.find('x');
  if (x == std::string::npos) return false;
  const auto plus = v.find('+', x);
  WindowPlace w;
  if (!ParseInt(std::string_view(v).substr(0, x), w.w)) return false;
  const std::string_view h =
      std::string_view(v).substr(x + 1, plus == std::string::npos ? std::string::npos : plus - x - 1);
  if (!ParseInt(h, w.h)) return false;
  if (w.w < 64 || w.h < 48 || w.w > 16384 || w.h > 16384) return false;
  if (plus != std::string::npos) {
    const auto plus2 = v.find('+', plus + 1);
    if (plus2 == std::string::npos) return false;
    int px = 0, py = 0;
    if (!ParseInt(std::string_view(v).substr(plus + 1, plus2 - plus - 1), px)) return false;
    if (!ParseInt(std::string_view(v).substr(plus2 + 1), py)) return false;
    // A desktop's coordinates are 16-bit: a place beyond them is no place, and a larger one would
    // overflow the window's arithmetic.
    if (px < kWindowPlaceMin || px > kWindowPlaceMax || py < kWindowPlaceMin || py > kWindowPlaceMax)
      return false;
    w.x = px;
    w.y = py;
  }
  out = w;
  return true;
}

struct Parse {
  Settings settings;
  std::string fileName;
  std::string warning;
  int line = 0;  // the line inih is on: it reads one line per call of the reader
};

void Warn(Parse& p, const std::string& what) {
  if (!p.warning.empty()) return;  // one line: the first fault
  p.warning = "kaldreon: " + p.fileName + ":" + std::to_string(p.line) + ": " + what;
}

int Handle(void* user, const char* section, const char* name, const char* rawValue) {
  Parse& p = *static_cast<Parse*>(user);
  const std::string key = name;
  const std::string value = StripComment(rawValue);
  // Keys above any section header are the machine's too: a file of a few hand-written lines needs
  // no header.
  if (section[0] != '\0' && std::string_view(section) != "machine") {
    Warn(p, "only a [machine] section is read; '" + key + "' is ignored");
    return 1;
  }
  Settings& s = p.settings;
  bool ok = true;
  if (key == "volume") {
    int v = 0;
    ok = ParseInt(value, v) && v >= 0 && v <= 100;
    if (ok) s.volume = v;
  } else if (key == "fullscreen") {
    ok = ParseBool(value, s.fullscreen);
  } else if (key == "window") {
    WindowPlace w;
    ok = ParseWindow(value, w);
    if (ok) s.window = w;
  } else if (key == "scale") {
    ok = ParseScaleMode(value, s.scale);
  } else if (key == "colour") {
    Phosphor c{};
    ok = ParsePhosphor(value, c);
    if (ok) s.colour = c;
  } else if (key == "pause-on-focus-loss") {
    ok = ParseBool(value, s.pauseOnFocusLoss);
  } else if (key == "adapter") {
    ok = value == "cga" || value == "hercules";
    if (ok) s.hercules = value == "hercules";
  } else {
    Warn(p, "unknown key '" + key + "' is ignored");
    return 1;
  }
  if (!ok) Warn(p, "'" + value + "' is not a value for " + key + "; the default is used");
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

bool ParsePhosphor(const std::string& text, Phosphor& out) {
  if (text == "white") {
    out = Phosphor::White;
  } else if (text == "green") {
    out = Phosphor::Green;
  } else if (text == "amber") {
    out = Phosphor::Amber;
  } else {
    return false;
  }
  return true;
}

bool ParseScaleMode(const std::string& text, ScaleMode& out) {
  if (text == "sharp") {
    out = ScaleMode::Sharp;
  } else if (text == "integer") {
    out = ScaleMode::Integer;
  } else {
    return false;
  }
  return true;
}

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
  return {p.settings, p.warning};
}

SettingsRead ReadSettings(const std::filesystem::path& file) {
  std::string text;
  const HostRead read = ReadHostFile(file, kSettingsMaxBytes, text);
  if (read == HostRead::Missing) return {};
  if (read != HostRead::Ok)
    return {Settings{},
            "kaldreon: " + file.string() + ": cannot be read" +
                (read == HostRead::Failed ? "" : " (it " + HostReadReason(read, kSettingsMaxBytes) + ")") +
                "; the defaults are used"};
  return ParseSettings(text, file.string());
}

std::string FormatSettings(const Settings& s) {
  auto yesNo = [](bool b) { return b ? "yes" : "no"; };
  std::ostringstream out;
  out << "# Kaldreon's machine settings, written by the game when you change something in its\n"
         "# window. Options on the command line win over this file for their run.\n"
         "[machine]\n"
         "# Sound volume, 0 (silent) to 100. In the window: Ctrl+Minus, Ctrl+Plus, Ctrl+0 mutes.\n"
      << "volume = " << s.volume << "\n"
      << "# Start in fullscreen: yes or no (F11 or Alt+Enter switches).\n"
      << "fullscreen = " << yesNo(s.fullscreen) << "\n"
      << "# The window's size and place: WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y.\n";
  if (s.window) {
    out << "window = " << s.window->w << "x" << s.window->h;
    if (s.window->x && s.window->y) out << "+" << *s.window->x << "+" << *s.window->y;
    out << "\n";
  } else {
    out << "# window = 1280x960\n";
  }
  out << "# Scaling: sharp (the 4:3 shape, crisp edges) or integer (whole multiples only).\n"
      << "scale = " << (s.scale == ScaleMode::Integer ? "integer" : "sharp") << "\n"
      << "# The phosphor: white, green or amber (unset: white on CGA, green on Hercules).\n";
  if (s.colour) {
    static constexpr const char* kNames[] = {"white", "green", "amber"};
    out << "colour = " << kNames[static_cast<int>(*s.colour)] << "\n";
  } else {
    out << "# colour = white\n";
  }
  out << "# Stand still while the window is in the background: yes or no.\n"
      << "pause-on-focus-loss = " << yesNo(s.pauseOnFocusLoss) << "\n"
      << "# The adapter: cga (640x200) or hercules (720x348).\n"
      << "adapter = " << (s.hercules ? "hercules" : "cga") << "\n";
  return out.str();
}

std::optional<std::string> WriteSettings(const std::filesystem::path& file, const Settings& s) {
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
  const std::string text = FormatSettings(s);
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
