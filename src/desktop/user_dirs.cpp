/*
 * Each user directory comes from a chain of sources, where the first absolute path wins and an
 * empty path means none was found. UserPicturesDir tries the environment, then has
 * PicturesFromUserDirs parse the file under ConfigHome. InstalledContentDir returns empty for an
 * empty exe, so a failed ExecutablePath can be passed straight to it. Nothing here creates a
 * directory.
 */
#include "desktop/user_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace kal {

namespace {

// An absolute directory from a variable, or nothing: the rules say a relative one is invalid.
std::filesystem::path Absolute(const std::string& value) {
  if (value.empty() || value.front() != '/') return {};
  return value;
}

std::filesystem::path ConfigHome(const EnvLookup& env) {
  if (auto dir = Absolute(env("XDG_CONFIG_HOME")); !dir.empty()) return dir;
  if (auto home = Absolute(env("HOME")); !home.empty()) return home / ".config";
  return {};
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a quoted path, either absolute or starting
// with $HOME/. A path of $HOME alone means the user turned the directory off.
std::filesystem::path PicturesFromUserDirs(const EnvLookup& env) {
  const std::filesystem::path config = ConfigHome(env);
  if (config.empty()) return {};
  std::ifstream f(config / "user-dirs.dirs");
  std::string line;
  const std::string home = env("HOME");
  // The first matching line decides: a rejected value returns empty and later lines are not read.
  // A file that failed to open skips the loop.
  while (std::getline(f, line)) {
    std::string_view v = line;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (!v.starts_with("XDG_PICTURES_DIR=")) continue;
    v.remove_prefix(17);
    if (v.size() < 2 || v.front() != '"') return {};
    // Keeps what lies between the quotes: in "$HOME/Pictures" the closing quote is at 15, so 14
    // characters from 1. Without a closing quote the rest of the line is taken.
    v = v.substr(1, v.find('"', 1) == std::string_view::npos ? std::string_view::npos : v.find('"', 1) - 1);
    std::string path;
    if (v.starts_with("$HOME")) {
      if (Absolute(home).empty()) return {};
      std::string_view rest = v.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      if (rest.empty()) return {};
      path = home + "/" + std::string(rest);
    } else {
      path = std::string(v);
    }
    // An unquoted-out relative value such as Pictures ends here as empty.
    return Absolute(path);
  }
  return {};
}

}  // namespace

std::string ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path UserDataDir(const EnvLookup& env) {
  if (auto dir = Absolute(env("XDG_DATA_HOME")); !dir.empty()) return dir / "kaldreon";
  if (auto home = Absolute(env("HOME")); !home.empty()) return home / ".local" / "share" / "kaldreon";
  return {};
}

std::filesystem::path UserPicturesDir(const EnvLookup& env) {
  if (auto dir = Absolute(env("XDG_PICTURES_DIR")); !dir.empty()) return dir / "kaldreon";
  if (auto dir = PicturesFromUserDirs(env); !dir.empty()) return dir / "kaldreon";
  return {};
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe;
}

std::filesystem::path InstalledContentDir(const std::filesystem::path& exe,
                                          const std::filesystem::path& fromBin, const std::string& probe) {
  if (exe.empty()) return {};
  const std::filesystem::path dir = exe.parent_path() / fromBin;
  std::error_code ec;
  // With the error code, a missing or unreachable probe gives false instead of throwing.
  if (!std::filesystem::is_regular_file(dir / probe, ec)) return {};
  // Purely textual: /usr/bin/../share/kaldreon becomes /usr/share/kaldreon.
  return dir.lexically_normal();
}

}  // namespace kal
