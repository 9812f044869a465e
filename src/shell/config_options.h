// The machine's settings for one run: the settings file with the command line over it. The file
// is read before the machine starts; a damaged one costs one warning line on standard error and
// the defaults for what could not be read, never the run. What the command line names wins for
// the run and is not written back: the file's own values are what a SettingsKeeper starts from.
// The options come from the settings table, one or more for each row that has them.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "desktop/settings.h"
#include "host/player_settings.h"
#include "host/window_options.h"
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

// What the command line said of the settings.
struct SettingOptions {
  Settings values;  // the rows it named hold what it said; the rest their defaults
  std::vector<std::array<CLI::Option*, 3>> options;  // each row's value option and switches
  // Whether the command line named the row of that place in the table.
  bool Given(std::size_t row) const;
};
// Adds the options of every row of the settings table to app (the switches of one row exclude
// each other), filled into line while app parses. line must outlive the parse.
void AddSettingOptions(CLI::App& app, SettingOptions& line);

// The run's settings: the command line's for every row it named, the file's for the rest.
Settings RunSettings(const Settings& file, const SettingOptions& line);

}  // namespace kal
