// The settings of a run: the file read and the command line over it, as the program's entry
// does it (what the built program makes of them is in command_line_test.cpp).
#include "shell/config_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/temp_dir.h"

namespace kal {
namespace {

// The PC's options and the window's side by side, as the entry holds them.
struct Options : MachineOptions, WindowOptions {};

struct CommandLine {
  GivenOnCommandLine given;
  Options options;  // the values the command line gave
};

struct Case {
  const char* name;
  const char* file;  // nullptr: no file
  void (*command)(CommandLine&);
  void (*want)(Options&);  // from the defaults
  const char* warning;     // a part of the warning, "" for none
};

void Nothing(CommandLine&) {}
void Defaults(Options&) {}

TEST(ConfigOptions, TheFileFillsWhatTheCommandLineLeavesOpen) {
  const Case cases[] = {
      {"no file", nullptr, Nothing, Defaults, ""},
      {"an empty file", "", Nothing, Defaults, ""},
      {"only comments", "# mine\n[machine]\n; nothing yet\n", Nothing, Defaults, ""},
      {"every key from the file",
       "[machine]\nvolume = 40\nfullscreen = yes\nwindow = 800x600+10+20\nscale = integer\ncolour = amber\n"
       "pause-on-focus-loss = no\nadapter = hercules\n",
       Nothing,
       [](Options& o) {
         o.volume = 40;
         o.fullscreen = true;
         o.window = WindowPlace{800, 600, 10, 20};
         o.scaleMode = ScaleMode::Integer;
         o.colour = Phosphor::Amber;
         o.pauseOnFocusLoss = false;
         o.hercules = true;
       },
       ""},
      {"--volume over the file", "[machine]\nvolume = 40\n",
       [](CommandLine& c) {
         c.given.volume = true;
         c.options.volume = 70;
       },
       [](Options& o) { o.volume = 70; }, ""},
      {"--volume 100 over a quieter file", "[machine]\nvolume = 40\n",
       [](CommandLine& c) { c.given.volume = true; }, Defaults, ""},
      {"volume out of range", "[machine]\nvolume = 101\nadapter = hercules\n", Nothing,
       [](Options& o) { o.hercules = true; }, ":2: '101' is not a value for volume"},
      {"an unknown key", "[machine]\nturbo = on\nvolume = 10\n", Nothing, [](Options& o) { o.volume = 10; },
       ":2: unknown key 'turbo'"},
      {"a bad value the command line names", "[machine]\nscale = blurry\n",
       [](CommandLine& c) {
         c.given.scaleMode = true;
         c.options.scaleMode = ScaleMode::Integer;
       },
       [](Options& o) { o.scaleMode = ScaleMode::Integer; }, ":2: 'blurry' is not a value for scale"},
      {"--windowed over fullscreen", "[machine]\nfullscreen = yes\n",
       [](CommandLine& c) { c.given.fullscreen = true; }, Defaults, ""},
      {"--cga over hercules", "[machine]\nadapter = hercules\n",
       [](CommandLine& c) { c.given.adapter = true; }, Defaults, ""},
      {"--colour over the file", "[machine]\ncolour = amber\n",
       [](CommandLine& c) {
         c.given.colour = true;
         c.options.colour = Phosphor::Green;
       },
       [](Options& o) { o.colour = Phosphor::Green; }, ""},
      {"--no-pause-on-focus-loss over the file", "[machine]\npause-on-focus-loss = yes\n",
       [](CommandLine& c) {
         c.given.pauseOnFocusLoss = true;
         c.options.pauseOnFocusLoss = false;
       },
       [](Options& o) { o.pauseOnFocusLoss = false; }, ""},
      {"--scale names the size, the place stays the file's", "[machine]\nwindow = 800x600+10+20\n",
       [](CommandLine& c) { c.options.scale = 2; },
       [](Options& o) {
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
    CommandLine line;
    c.command(line);
    Options got = line.options;
    ApplySettings(source.onDisk, line.given, got, got);
    Options want;
    c.want(want);
    want.scale = got.scale;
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
