// Where the player's own files go on a Linux desktop, after the XDG base-directory rules: the
// data directory (the score table), the pictures directory (screenshots), and where an installed
// program finds the content it was installed with. Each takes the environment as a function so a
// test can hand it one of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kal {

// Looks up an environment variable; empty when unset.
using EnvLookup = std::function<std::string(const char* name)>;
std::string ProcessEnv(const char* name);

// $XDG_DATA_HOME/kaldreon, else ~/.local/share/kaldreon; empty when neither variable is set. A
// relative XDG_DATA_HOME is ignored, as the rules say.
std::filesystem::path UserDataDir(const EnvLookup& env = ProcessEnv);

// $XDG_PICTURES_DIR/kaldreon, or the pictures directory named in the user's user-dirs.dirs
// ($XDG_CONFIG_HOME or ~/.config); empty when neither says.
std::filesystem::path UserPicturesDir(const EnvLookup& env = ProcessEnv);

// The running program's own file, through /proc/self/exe; empty when it cannot be read.
std::filesystem::path ExecutablePath();

// The content installed with a program at exe: fromBin (../share/kaldreon in an ordinary install)
// from exe's folder, when that holds a file called probe. Empty otherwise.
std::filesystem::path InstalledContentDir(const std::filesystem::path& exe,
                                          const std::filesystem::path& fromBin, const std::string& probe);

}  // namespace kal
