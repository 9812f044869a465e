/*
 * Reads the settings file, turns the settings table's rows into command-line options, and merges
 * the two for a run. The options' callbacks fill line.values while the app parses, so RunSettings
 * has to come after the parse. Table order ties the steps together: place i means the same row in
 * SettingRows() and in line.options.
 */
#include "shell/config_options.h"

#include <ostream>

#include "host/settings/settings_table.h"

namespace kal {

SettingsSource LoadSettings(const std::string& configFile, bool noConfig, std::ostream& err) {
  SettingsSource source;
  if (noConfig) return source;
  source.file = configFile.empty() ? DefaultSettingsPath() : std::filesystem::path(configFile);
  if (source.file.empty()) return source;
  const SettingsRead read = ReadSettings(source.file);
  if (!read.warning.empty()) err << read.warning << "\n";
  // A warning does not end the load: whatever settings the read returned are still used.
  source.onDisk = read.settings;
  return source;
}

bool SettingOptions::Given(std::size_t row) const {
  // Null slots are options the row lacks.
  for (const CLI::Option* o : options.at(row))
    if (o != nullptr && o->count() > 0) return true;
  return false;
}

void AddSettingOptions(CLI::App& app, SettingOptions& line) {
  const auto rows = SettingRows();
  line.options.assign(rows.size(), {});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    const std::string group(OptionGroupName(row.group));
    auto& made = line.options[i];
    if (!row.option.empty()) {
      // Parsing into scratch lets a bad value fail the parse with a message while line.values
      // stays untouched.
      const auto check = CLI::Validator(
          [&row](std::string& v) {
            Settings scratch;
            std::string why;
            if (ReadSettingText(row, v, scratch, why)) return std::string();
            return why.empty() ? "'" + v + "' is not " + WhatItTakes(row) : why;
          },
          "", "");
      if (row.key.empty()) {
        // A map: one entry an option, as many options as entries.
        made[0] = app.add_option_function<std::vector<std::string>>(
                         std::string(row.option),
                         [&row, &line](const std::vector<std::string>& entries) {
                           // The reason is dropped here because check has already tested each
                           // entry.
                           std::string why;
                           for (const std::string& e : entries) ReadSettingText(row, e, line.values, why);
                         },
                         std::string(row.help))
                      ->expected(1)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
      } else {
        made[0] = app.add_option_function<std::string>(
            std::string(row.option),
            [&row, &line](const std::string& v) { ReadSetting(row, row.key, v, line.values); },
            std::string(row.help));
      }
      made[0]->type_name(std::string(row.metavar))->check(check)->group(group);
    }
    for (std::size_t k = 0; k < row.switches.size(); ++k) {
      const SettingSwitch& sw = row.switches[k];
      if (sw.option.empty()) continue;
      // Slot 0 is the value option, so switch k goes in slot k + 1; the array's three slots leave
      // room for two switches.
      made[k + 1] = app.add_flag_callback(
                           std::string(sw.option),
                           [&row, &sw, &line] { ReadSetting(row, row.key, sw.value, line.values); },
                           std::string(sw.help))
                        ->group(group);
    }
    // CLI11 records an exclusion on both options, so one call a pair is enough: 0-1, 0-2, 1-2.
    for (std::size_t a = 0; a < made.size(); ++a)
      for (std::size_t b = a + 1; b < made.size(); ++b)
        if (made[a] != nullptr && made[b] != nullptr) made[a]->excludes(made[b]);
  }
}

// Goes by whether an option was given, not by its value, so typing a row's default still overrides
// the file.
Settings RunSettings(const Settings& file, const SettingOptions& line) {
  Settings run = file;
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (line.Given(i)) rows[i].take(line.values, run);
  return run;
}

}  // namespace kal
