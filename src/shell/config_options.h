// The machine's settings for one run: the settings file with the command line over it. The file
// is read before the machine starts; a damaged one costs one warning line on standard error and
// the defaults for what could not be read, never the run. What the command line names wins for
// the run and is not written back: the file's own values are what a SettingsKeeper starts from.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "desktop/settings.h"
#include "machine/machine_host.h"

namespace kal {

// Where the settings of a run come from and what the file held.
struct SettingsSource {
  std::filesystem::path file;  // empty: none is read or kept (--no-config, or no home)
  Settings onDisk;             // the file's values, the defaults for what it lacks or garbles
};
// configFile: --config's value (empty: the default path); noConfig: --no-config. The warning, if
// any, goes to err.
SettingsSource LoadSettings(const std::string& configFile, bool noConfig, std::ostream& err);

// Which of the file's keys the command line named for this run.
struct GivenOnCommandLine {
  bool volume = false;
  bool fullscreen = false;  // --fullscreen or --windowed
  bool scaleMode = false;
  bool colour = false;
  bool pauseOnFocusLoss = false;
  bool adapter = false;  // --hercules or --cga
};
// Takes from the file every setting the command line left open. The window's size and place
// come from the file always; --scale, when given, names the size instead (the machine sees to it).
void ApplySettings(const Settings& file, const GivenOnCommandLine& given, MachineOptions& options);

}  // namespace kal
