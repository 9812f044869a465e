// The settings of a run: the file read and the command line over it, as the program's entry
// does it (what the built program makes of them is in command_line_test.cpp).
#include "shell/config_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/settings/settings_table.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// The PC's options and the window's side by side, as the entry holds them.
struct Options : MachineOptions, WindowOptions {};

struct Case {
  const char* name;
  const char* file;        // nullptr: no file
  const char* args;        // the command line's settings options
  void (*want)(Options&);  // from the defaults
  const char* warning;     // a part of the warning, "" for none
};

void Defaults(Options&) {}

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
      {"--volume over the file", "[machine]\nvolume = 40\n", "--volume 70", [](Options& o) { o.volume = 70; },
       ""},
      {"--volume 100 over a quieter file", "[machine]\nvolume = 40\n", "--volume 100", Defaults, ""},
      {"volume out of range", "[machine]\nvolume = 101\nadapter = hercules\n", "",
       [](Options& o) { o.hercules = true; }, ":2: '101' is not a value for volume"},
      {"an unknown key", "[machine]\nturbo = on\nvolume = 10\n", "", [](Options& o) { o.volume = 10; },
       ":2: unknown key 'turbo'"},
      {"a bad value the command line names", "[machine]\nscale = blurry\n", "--scale-mode integer",
       [](Options& o) { o.scaleMode = ScaleMode::Integer; }, ":2: 'blurry' is not a value for scale"},
      {"--windowed over fullscreen", "[machine]\nfullscreen = yes\n", "--windowed", Defaults, ""},
      {"--cga over hercules", "[machine]\nadapter = hercules\n", "--cga", Defaults, ""},
      {"--colour over the file", "[machine]\ncolour = amber\n", "--colour green",
       [](Options& o) { o.colour = Phosphor::Green; }, ""},
      {"--no-pause-on-focus-loss over the file", "[machine]\npause-on-focus-loss = yes\n",
       "--no-pause-on-focus-loss", [](Options& o) { o.pauseOnFocusLoss = false; }, ""},
      {"--scale names the size, the place stays the file's", "[machine]\nwindow = 800x600+10+20\n", "",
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
    ParsedLine parsed(c.args);
    Options got;
    got.scale = 2;  // --scale, which is no setting: the settings leave it alone
    ApplySettings(RunSettings(source.onDisk, parsed.line), got, got);
    Options want;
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

namespace kal {
namespace {

// The values a row's option may be tried with: its words, or the ends of its range.
std::vector<std::string> Samples(const SettingRow& row) {
  if (row.key.empty()) {  // a map: one entry, and that entry otherwise
    const std::string player = row.section == "keys" ? "Z" : "west";
    return {player + "=Esc", player + "=none"};
  }
  std::vector<std::string> out(row.words.begin(), row.words.end());
  if (row.words.empty() && row.max > row.min) out = {std::to_string(row.min), std::to_string(row.max)};
  // A text: its example, and another like it.
  if (out.empty() && row.max == row.min && !row.example.empty())
    out = {std::string(row.example), std::string(row.example) + "/other"};
  return out;
}

// The value as a line of the file says it: "volume = 40", a map's "Z = Esc".
std::string FileLine(const SettingRow& row, const std::string& value) {
  if (!row.key.empty()) return std::string(row.key) + " = " + value;
  return value.substr(0, value.find('=')) + " = " + value.substr(value.find('=') + 1);
}

// Every way the command line can name a row: its option with each value it takes, each switch.
std::vector<std::pair<std::string, std::string>> CommandLineForms(const SettingRow& row) {
  std::vector<std::pair<std::string, std::string>> forms;  // arguments, the value they mean
  if (!row.option.empty())
    for (const std::string& v : Samples(row)) forms.emplace_back(std::string(row.option) + " " + v, v);
  for (const SettingSwitch& sw : row.switches)
    if (!sw.option.empty()) forms.emplace_back(std::string(sw.option), std::string(sw.value));
  return forms;
}

// For every row, every way of naming it on the command line against every other value in the
// file: the file is read as the program reads it, the options parsed as the program declares
// them, and the command line's value is the run's, the other rows the file's.
TEST(SettingsTable, TheCommandLineWinsOverTheFileForEveryRow) {
  for (const SettingRow& row : SettingRows()) {
    SCOPED_TRACE(std::string(row.key));
    const auto forms = CommandLineForms(row);
    if (row.option.empty() && row.switches[0].option.empty()) continue;  // the window's place: no option
    int tried = 0;
    std::vector<std::string> fileValues = Samples(row);
    for (const SettingSwitch& sw : row.switches)
      if (!sw.option.empty()) fileValues.emplace_back(sw.value);
    for (const auto& [args, meant] : forms) {
      Settings commandLine;
      std::string why;
      ASSERT_TRUE(ReadSettingText(row, meant, commandLine, why)) << meant;
      for (const std::string& inFile : fileValues) {
        Settings fileSays;
        ASSERT_TRUE(ReadSettingText(row, inFile, fileSays, why)) << inFile;
        if (row.same(fileSays, commandLine)) continue;
        ++tried;
        SCOPED_TRACE(args + " over " + std::string(row.key) + " = " + inFile);
        test::TempDir dir;
        // Another row set in the file too: the command line must not take it over.
        dir.Write("kaldreon.conf",
                  "[machine]\n" + std::string(row.key == "volume" ? "adapter = hercules\n" : "volume = 7\n") +
                      "[" + std::string(row.section) + "]\n" + FileLine(row, inFile) + "\n");
        std::ostringstream err;
        const SettingsSource source = LoadSettings((dir.path() / "kaldreon.conf").string(), false, err);
        EXPECT_EQ(err.str(), "");
        EXPECT_TRUE(row.same(source.onDisk, fileSays)) << "the file is read";
        ParsedLine parsed(args);
        const Settings run = RunSettings(source.onDisk, parsed.line);
        EXPECT_TRUE(row.same(run, commandLine)) << "the command line wins";
        for (const SettingRow& other : SettingRows()) {
          if (&other == &row) continue;
          EXPECT_TRUE(other.same(run, source.onDisk)) << other.key << " stays the file's";
        }
        ParsedLine nothing("");
        EXPECT_EQ(RunSettings(source.onDisk, nothing.line), source.onDisk) << "without it, the file's";
      }
    }
    EXPECT_GT(tried, 0) << "every form against a file that says otherwise";
  }
}

// A row's switches and option are one setting: naming two of them at once is a wrong command line.
TEST(SettingsTable, TwoWaysOfNamingOneSettingAreRefused) {
  for (const SettingRow& row : SettingRows()) {
    const auto forms = CommandLineForms(row);
    for (std::size_t a = 0; a < forms.size(); ++a) {
      for (std::size_t b = 0; b < forms.size(); ++b) {
        if (forms[a].first.substr(0, forms[a].first.find(' ')) ==
            forms[b].first.substr(0, forms[b].first.find(' ')))
          continue;
        EXPECT_THROW(ParsedLine(forms[a].first + " " + forms[b].first), CLI::ParseError)
            << forms[a].first << " " << forms[b].first;
      }
    }
  }
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KALDREON_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manual page's text as a reader sees it: roff's \- is a dash, font changes are nothing.
std::string ManualText() {
  std::string page = ReadSource("docs/kaldreon.6"), out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') {
      out += '-';
      ++i;
    } else if (page[i] == '\\' && i + 2 < page.size() && page[i + 1] == 'f') {
      i += 2;
    } else {
      out += page[i];
    }
  }
  return out;
}

// word stands in text as a word of its own: no letter, digit or dash right before or after it.
bool NamesWord(const std::string& text, const std::string& word) {
  const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at == 0 || !part(text[at - 1]);
    const bool after = at + word.size() == text.size() || !part(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

TEST(SettingsTable, TheReadmeAndTheManualPageNameEveryKeyAndOption) {
  const std::string readme = ReadSource("README.md"), manual = ManualText();
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const SettingRow& row : SettingRows()) {
    // The key as a line of the file shows it, or the section a map fills.
    const std::string key =
        row.key.empty() ? "[" + std::string(row.section) + "]" : std::string(row.key) + " = ";
    EXPECT_NE(readme.find("\n" + key), std::string::npos) << "README.md: " << key;
    EXPECT_NE(manual.find("\n" + key), std::string::npos) << "kaldreon.6: " << key;
    std::vector<std::string> options;
    if (!row.option.empty()) options.emplace_back(row.option);
    for (const SettingSwitch& sw : row.switches)
      if (!sw.option.empty()) options.emplace_back(sw.option);
    for (const std::string& o : options) {
      EXPECT_TRUE(NamesWord(readme, o)) << "README.md: " << o;
      EXPECT_TRUE(NamesWord(manual, o)) << "kaldreon.6: " << o;
    }
  }
}

}  // namespace
}  // namespace kal
