// The settings of a run: the file read and the command line over it, as the program's entry
// does it (what the built program makes of them is in command_line_test.cpp).
#include "shell/config_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/temp_dir.h"

namespace kal {
namespace {

struct Case {
  const char* name;
  const char* file;               // nullptr: no file
  const char* args;               // the command line's settings options
  void (*want)(MachineOptions&);  // from the defaults
  const char* warning;            // a part of the warning, "" for none
};

void Defaults(MachineOptions&) {}

// The command line's settings, parsed by the options the program declares.
struct ParsedLine {
  CLI::App app;
  SettingOptions line;
  explicit ParsedLine(const std::string& args) {
    AddSettingOptions(app, line);
    app.parse("kaldreon " + args, true);
  }
};

TEST(ConfigOptions, TheFileFillsWhatTheCommandLineLeavesOpen) {
  const Case cases[] = {
      {"no file", nullptr, "", Defaults, ""},
      {"an empty file", "", "", Defaults, ""},
      {"only comments", "# mine\n[machine]\n; nothing yet\n", "", Defaults, ""},
      {"every key from the file",
       "[machine]\nvolume = 40\nfullscreen = yes\nwindow = 800x600+10+20\nscale = integer\ncolour = amber\n"
       "pause-on-focus-loss = no\nadapter = hercules\n",
       "",
       [](MachineOptions& o) {
         o.volume = 40;
         o.fullscreen = true;
         o.window = WindowPlace{800, 600, 10, 20};
         o.scaleMode = ScaleMode::Integer;
         o.colour = Phosphor::Amber;
         o.pauseOnFocusLoss = false;
         o.hercules = true;
       },
       ""},
      {"--volume over the file", "[machine]\nvolume = 40\n", "--volume 70",
       [](MachineOptions& o) { o.volume = 70; }, ""},
      {"--volume 100 over a quieter file", "[machine]\nvolume = 40\n", "--volume 100", Defaults, ""},
      {"volume out of range", "[machine]\nvolume = 101\nadapter = hercules\n", "",
       [](MachineOptions& o) { o.hercules = true; }, ":2: '101' is not a value for volume"},
      {"an unknown key", "[machine]\nturbo = on\nvolume = 10\n", "", [](MachineOptions& o) { o.volume = 10; },
       ":2: unknown key 'turbo'"},
      {"a bad value the command line names", "[machine]\nscale = blurry\n", "--scale-mode integer",
       [](MachineOptions& o) { o.scaleMode = ScaleMode::Integer; }, ":2: 'blurry' is not a value for scale"},
      {"--windowed over fullscreen", "[machine]\nfullscreen = yes\n", "--windowed", Defaults, ""},
      {"--cga over hercules", "[machine]\nadapter = hercules\n", "--cga", Defaults, ""},
      {"--colour over the file", "[machine]\ncolour = amber\n", "--colour green",
       [](MachineOptions& o) { o.colour = Phosphor::Green; }, ""},
      {"--no-pause-on-focus-loss over the file", "[machine]\npause-on-focus-loss = yes\n",
       "--no-pause-on-focus-loss", [](MachineOptions& o) { o.pauseOnFocusLoss = false; }, ""},
      {"--scale names the size, the place stays the file's", "[machine]\nwindow = 800x600+10+20\n", "",
       [](MachineOptions& o) {
         o.scale = 2;
         o.window = WindowPlace{800, 600, 10, 20};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.file != nullptr) dir.Write("kaldreon.conf", c.file);
    std::ostringstream err;
    const SettingsSource source = LoadSettings((dir.path() / "kaldreon.conf").string(), false, err);
    EXPECT_EQ(source.file, dir.path() / "kaldreon.conf");
    ParsedLine parsed(c.args);
    MachineOptions got;
    got.scale = 2;  // --scale, which is no setting: the settings leave it alone
    ApplySettings(RunSettings(source.onDisk, parsed.line), got);
    MachineOptions want;
    c.want(want);
    want.scale = 2;
    EXPECT_EQ(got.scale, want.scale);
    EXPECT_EQ(got.volume, want.volume);
    EXPECT_EQ(got.fullscreen, want.fullscreen);
    EXPECT_EQ(got.window, want.window);
    EXPECT_EQ(got.scaleMode, want.scaleMode);
    EXPECT_EQ(got.colour, want.colour);
    EXPECT_EQ(got.pauseOnFocusLoss, want.pauseOnFocusLoss);
    EXPECT_EQ(got.hercules, want.hercules);
    if (c.warning[0] == '\0') {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_EQ(err.str().rfind("kaldreon: " + (dir.path() / "kaldreon.conf").string() + c.warning, 0), 0u)
          << err.str();
    }
    if (c.file != nullptr) {
      EXPECT_EQ(dir.Read("kaldreon.conf"), c.file) << "reading never writes";
    }
  }
}

TEST(ConfigOptions, NoConfigReadsNothingAndTheDefaultFileIsUnderTheConfigHome) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "kaldreon");
  dir.Write("kaldreon/kaldreon.conf", "[machine]\nvolume = loud\n");
  const char* was = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = was != nullptr ? was : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  std::ostringstream quiet, warned;
  const SettingsSource none = LoadSettings("", true, quiet);
  const SettingsSource found = LoadSettings("", false, warned);
  if (was != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_TRUE(none.file.empty());
  EXPECT_EQ(none.onDisk, Settings{});
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(found.file, dir.path() / "kaldreon" / "kaldreon.conf");
  EXPECT_NE(warned.str().find("kaldreon.conf:2: 'loud' is not a value for volume"), std::string::npos)
      << warned.str();
}

}  // namespace
}  // namespace kal
