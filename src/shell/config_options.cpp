#include "shell/config_options.h"

#include <ostream>

namespace kal {

SettingsSource LoadSettings(const std::string& configFile, bool noConfig, std::ostream& err) {
  SettingsSource source;
  if (noConfig) return source;
  source.file = configFile.empty() ? DefaultSettingsPath() : std::filesystem::path(configFile);
  if (source.file.empty()) return source;
  const SettingsRead read = ReadSettings(source.file);
  if (!read.warning.empty()) err << read.warning << "\n";
  source.onDisk = read.settings;
  return source;
}

void ApplySettings(const Settings& file, const GivenOnCommandLine& given, MachineOptions& options,
                   WindowOptions& window) {
  if (!given.volume) options.volume = file.volume;
  if (!given.fullscreen) window.fullscreen = file.fullscreen;
  if (!given.scaleMode) window.scaleMode = file.scale;
  if (!given.colour) window.colour = file.colour;
  if (!given.pauseOnFocusLoss) window.pauseOnFocusLoss = file.pauseOnFocusLoss;
  if (!given.adapter) options.hercules = file.hercules;
  window.window = file.window;
  options.keys = file.keys;
  options.autoFire = file.autoFire;
}

}  // namespace kal
