// The program's command line, run as the player runs it: wrong options and scripts stop it before
// the machine starts; a headless run stops as its script says; the settings file under the
// options. Every run here has a settings home of its own, never the user's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/exit_status.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

using test::ProgramRun;

// `shell` goes before the program on the shell's command line (a directory to run in, a limit).
ProgramRun Kaldreon(const std::string& args, const std::string& shell = "") {
  return test::Shell(shell + std::string(KALDREON_BINARY_DIR) + "/kaldreon " + args);
}

// A run whose script's shot makes shot.png in dir, its current directory (a shot makes a new file:
// the last run's picture goes first).
ProgramRun KaldreonShooting(const test::TempDir& dir, const std::string& args) {
  std::filesystem::remove(dir.path() / "shot.png");
  return Kaldreon(args, "cd " + dir.path().string() + " && ");
}

// The version project(VERSION) gave the build, as its cache keeps it: the one place it is written.
std::string ProjectVersion() {
  std::ifstream cache(std::string(KALDREON_BINARY_DIR) + "/CMakeCache.txt");
  const std::string key = "CMAKE_PROJECT_VERSION:STATIC=";
  for (std::string line; std::getline(cache, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(KALDREON_BINARY_DIR) + "/kaldreon"))
      GTEST_SKIP() << "the program is not built";
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  }
  // The settings file of the runs: $XDG_CONFIG_HOME/kaldreon/kaldreon.conf.
  std::filesystem::path SettingsFile() const { return dir.path() / "config" / "kaldreon" / "kaldreon.conf"; }
  void WriteSettingsFile(std::string_view text) const {
    std::filesystem::create_directories(SettingsFile().parent_path());
    dir.Write("config/kaldreon/kaldreon.conf", text);
  }
  test::TempDir dir;
};

TEST_F(CommandLine, AWrongOptionOrValueStopsWithStatus64) {
  dir.Write("bad.txt", "# fine\nat 100 key A tap\nat 50 end\n");
  dir.Write("far.txt", "at 5 end\n+18446744073709551615 end\n");  // would wrap to 4 ms
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"--bogus", "--bogus"},
      {"--fps 0", "--fps"},
      {"--fps fast", "--fps"},
      {"--scale 0", "--scale"},
      {"--seed -1", "--seed"},
      {"--data /no/such/dir", "--data"},
      {"--headless --script /no/such/script.txt", "--script"},
      {"--headless extra", "extra"},
      {"--headless --script " + (dir.path() / "bad.txt").string(),
       "line 3: time 50 is before the previous line's 100"},
      {"--seed ''", "--seed"},
      {"--headless --script " + (dir.path() / "far.txt").string(), "line 2: time 5 +18446744073709551615"},
      {"--volume 101", "--volume"},
      {"--volume loud", "--volume"},
      {"--scale-mode blurry", "--scale-mode"},
      {"--config a.conf --no-config", "--no-config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = Kaldreon(c.args);
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << "the machine never started";
  }
}

TEST_F(CommandLine, HelpAndVersionSucceed) {
  const ProgramRun help = Kaldreon("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* option :
       {"--data", "--hercules", "--cga", "--fps", "--seed", "--scale", "--scale-mode", "--fullscreen",
        "--windowed", "--volume", "--config", "--no-config", "--headless", "--script", "--wav", "--version"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  const ProgramRun version = Kaldreon("--version");
  EXPECT_EQ(version.code, 0);
  const std::string project = ProjectVersion();
  ASSERT_NE(project, "");
  EXPECT_EQ(version.output, std::string("kaldreon ").append(project).append("\n"));
}

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(KALDREON_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --help reads as a Unix program's: headings, a value's name beside its option, lines of at most
// 100 columns, no placeholder of the option parser's own; and every option it lists is in the
// manual page.
TEST_F(CommandLine, HelpIsGroupedWrappedAndEveryOptionInItIsInTheManualPage) {
  const ProgramRun help = Kaldreon("--help");
  ASSERT_EQ(help.code, 0);
  EXPECT_EQ(help.output.rfind("Usage: kaldreon [OPTION]...\n", 0), 0u) << help.output;
  for (const char* heading : {"\nGame:\n", "\nWindow:\n", "\nSound:\n", "\nInput and recording:\n",
                              "\nSettings file:\n", "\nInformation:\n"})
    EXPECT_NE(help.output.find(heading), std::string::npos) << heading;
  for (const char* says :
       {"--volume N", "--scale-mode MODE", "--colour PHOSPHOR", "--config FILE", "--data DIR"})
    EXPECT_NE(help.output.find(says), std::string::npos) << says;
  std::string page = SourceFile("docs/kaldreon.6");
  for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
  std::istringstream lines(help.output);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 100u) << line;
    for (const char* placeholder : {"{", "}", "TEXT", "INT", "[Option"})
      EXPECT_EQ(line.find(placeholder), std::string::npos) << line;
    if (line.rfind("  --", 0) != 0) continue;
    // The option column: "  --name VALUE" up to the help.
    std::istringstream names(line.substr(0, line.find("  ", 2)));
    for (std::string word; names >> word;) {
      if (word.rfind("--", 0) != 0) continue;
      if (word.back() == ',') word.pop_back();
      ++options;
      // As a word of its own: --scale is not named by --scale-mode.
      bool named = false;
      for (auto at = page.find(word); at != std::string::npos && !named; at = page.find(word, at + 1)) {
        const char next = at + word.size() < page.size() ? page[at + word.size()] : ' ';
        named = !std::isalnum(static_cast<unsigned char>(next)) && next != '-';
      }
      EXPECT_TRUE(named) << word << " is not in docs/kaldreon.6";
    }
  }
  EXPECT_GE(options, 22) << help.output;
}

// Every status the program can end with is in the manual page's EXIT STATUS and README's exit
// status paragraph by its number, and the manual names no other.
TEST_F(CommandLine, EveryExitStatusIsInTheManualPageAndTheReadme) {
  const auto section = [](const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.substr(at, text.find(to, at + from.size()) - at);
  };
  const std::string page = section(SourceFile("docs/kaldreon.6"), ".SH EXIT STATUS", ".SH ");
  const std::string readme = section(SourceFile("README.md"), "## Exit status\n\n", "\n\n");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(readme.empty());
  std::set<int> listed;
  const std::regex entry(R"(\n\.BR? ([0-9][0-9 ",]*)\n)");
  for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it) {
    std::istringstream numbers(std::regex_replace((*it)[1].str(), std::regex("[\",]"), " "));
    for (int n; numbers >> n;) listed.insert(n);
  }
  const std::set<int> statuses(std::begin(kExitStatuses), std::end(kExitStatuses));
  EXPECT_EQ(listed, statuses) << "the manual page's entries";
  for (const int code : kExitStatuses)
    EXPECT_TRUE(std::regex_search(readme, std::regex("\\b" + std::to_string(code) + "\\b"))) << code;
}

TEST_F(CommandLine, AHeadlessRunWithoutItsFilesStopsWithTheRuntimeError) {
  const ProgramRun r = Kaldreon("--headless --seed 1 --data " + dir.path().string());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.output.rfind("Runtime error 002 at ", 0), 0u) << r.output;
}

// The whole game on the shipped content, driven by one script twice with one seed: the same
// console output, the same pictures and the same sound, byte for byte.
TEST_F(CommandLine, AScriptedHeadlessRunRepeatsByteForByte) {
  const std::string data = std::string(KALDREON_SOURCE_DIR) + "/data";
  if (!std::filesystem::exists(data + "/KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  dir.Write("play.txt",
            "at 3000 key Space tap\n+2000 key Space tap\n+1500 key Space down\n+3000 key Left down\n"
            "+1000 key Left up\n+500 mouse move 40 0\n+400 mouse left down\n+2000 shot shot.png\n"
            "+100 key Esc tap\n+3000 key Esc tap\n+2000 close\n");
  std::string pictures[2], sounds[2];
  ProgramRun runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string wav = (dir.path() / "run.wav").string();
    std::filesystem::remove(dir.path() / "shot.png");  // a shot makes a new file
    runs[i] = Kaldreon("--headless --seed 7 --data " + data + " --script " +
                           (dir.path() / "play.txt").string() + " --wav " + wav,
                       "cd " + dir.path().string() + " && ");
    pictures[i] = dir.Read("shot.png");
    sounds[i] = dir.Read("run.wav");
  }
  EXPECT_EQ(runs[0].code, 0);
  EXPECT_EQ(runs[0].output, "So long and thanx for fightin' this fish.\n\n") << "the close ends through Quit";
  EXPECT_EQ(runs[1].code, runs[0].code);
  EXPECT_EQ(runs[1].output, runs[0].output);
  EXPECT_GT(pictures[0].size(), 100u);
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_GT(sounds[0].size(), 44u + 48000u * 2 * 10);
  EXPECT_TRUE(sounds[0] == sounds[1]);
}

// A copy of the shipped game whose table holds ten scores of 0, and a script that plays a game
// that scores, enters the name ADA and saves it, then leaves the program from the title.
class SavingRun : public CommandLine {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    if (IsSkipped()) return;
    const std::filesystem::path data = std::filesystem::path(KALDREON_SOURCE_DIR) / "data";
    if (!std::filesystem::exists(data / "KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
    std::filesystem::create_directory(dir.path() / "data");
    for (const auto& f : std::filesystem::directory_iterator(data))
      std::filesystem::copy_file(f.path(), dir.path() / "data" / f.path().filename());
    for (int k = 1; k <= 10; ++k) table += "NOBODY" + std::string(24, ' ') + "     1\r\n0\r\n";
    dir.Write("data/KALDREON.SCO", table);
    std::string script = "at 300 key Space tap\n+700 key Space tap\n+700 key Space tap\n";
    for (int i = 0; i < 60; ++i)
      script += "+100 mouse move " + std::string((i / 10) % 2 ? "-6" : "6") +
                " 0\n+50 mouse left down\n+50 mouse left up\n";
    script +=
        "+100 key Esc tap\n+2500 key Space tap\n+500 type ada\n+500 key Enter tap\n+1500 key Space tap\n"
        "+1000 key Esc tap\n";
    dir.Write("save.txt", script);
  }
  // The run from the test's directory, under a file-size limit in the shell's blocks.
  ProgramRun Run(const std::string& args, const std::string& fileSizeLimit = "unlimited") {
    return Kaldreon(args, "cd " + dir.path().string() + " && ulimit -f " + fileSizeLimit + " && ");
  }
  std::string Args() const { return "--headless --seed 3 --data data --script save.txt"; }
  std::string table;
};

TEST_F(SavingRun, TheScriptEntersAndSavesTheName) {
  const ProgramRun r = Run(Args());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "So long and thanx for fightin' this fish.\n\n");
  EXPECT_EQ(dir.Read("data/KALDREON.SCO").rfind("ADA   ", 0), 0u);
}

// Past a file-size limit the save's write fails and is reported (error 101, the table named); the
// kernel's SIGXFSZ does not kill the program without a word. The old table stays.
TEST_F(SavingRun, AFileSizeLimitDuringTheSaveIsRuntimeError101) {
  const ProgramRun r = Run(Args(), "0");
  EXPECT_EQ(r.code, 101) << r.output;
  EXPECT_EQ(r.output, "Runtime error 101 at WriteLine KALDREON.SCO.\n");
  EXPECT_EQ(dir.Read("data/KALDREON.SCO"), table);
  EXPECT_FALSE(test::HasScratch(dir.path() / "data"));
}

// A capture that cannot be written: a scripted shot or the recording ends the run with a message
// and status 73, and leaves no empty or short file behind; F12 says so and the run plays on.
TEST_F(SavingRun, ACaptureThatCannotBeWrittenEndsTheRunWithStatus73) {
  dir.Write("shot.txt", "at 1000 shot shot.png\n+500 end\n");
  dir.Write("f12.txt", "at 1000 key F12 tap\n+500 shot after.png\n+500 end\n");
  dir.Write("missing.txt", "at 1000 shot ../up.png\n+500 end\n");
  dir.Write("end.txt", "at 1500 end\n");
  const std::string wav = " --wav run.wav";
  const struct {
    const char* what;
    std::string args, limit;
    int code;
    std::string says, notLeft;
  } cases[] = {
      {"a shot past the file-size limit", "--headless --data data --script shot.txt", "0", kExitCaptureFailed,
       "kaldreon: could not write shot.png\n", "shot.png"},
      {"a shot aimed out of the current directory", "--headless --data data --script missing.txt",
       "unlimited", kExitUsage,
       "kaldreon: missing.txt line 1: shot needs a bare file name, without a directory (it is written in the "
       "current directory)\n",
       "../up.png"},
      {"the recording after a save that failed: the first failure stands", Args() + wav, "0", 101,
       "Runtime error 101 at WriteLine KALDREON.SCO.\nkaldreon: could not write run.wav\n", "run.wav"},
      {"the recording of a good run past the file-size limit",
       "--headless --data data --script end.txt" + wav, "0", kExitCaptureFailed,
       "kaldreon: could not write run.wav\n", "run.wav"},
      {"the recording into a directory that is not there", Args() + " --wav nowhere/run.wav", "unlimited",
       kExitCaptureFailed, "kaldreon: cannot write nowhere/run.wav\n", "nowhere"},
      // F12's picture that cannot be written says so and leaves nothing, and the run goes on.
      {"F12 in a headless run, then a shot past the file-size limit",
       "--headless --data data --script f12.txt", "0", kExitCaptureFailed,
       "kaldreon: could not write data/kaldreon-001.png\nkaldreon: could not write after.png\n",
       "data/kaldreon-001.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun r = Run(c.args, c.limit);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.output, c.says);
    EXPECT_FALSE(dir.Exists(c.notLeft));
    EXPECT_EQ(dir.Read("data/KALDREON.SCO"), table);
  }
  // Where the captures can be written, the same runs end well.
  EXPECT_EQ(Run("--headless --data data --script f12.txt").code, 0);
  EXPECT_GT(dir.Read("data/kaldreon-001.png").size(), 100u);
  EXPECT_GT(dir.Read("after.png").size(), 100u);
  EXPECT_EQ(Run(Args() + wav).code, 0);
  EXPECT_GT(dir.Read("run.wav").size(), 44u + 48000u * 2);
}

// A script handed over by a stranger writes only new files: whatever is there under a shot's name
// (a file of the player's, a picture of an earlier run, a link, even one leading nowhere) is left
// as it was and the run ends with 73. A picture the run made itself it may take again.
TEST_F(SavingRun, AShotNeverReplacesAFileTheRunDidNotMake) {
  dir.Write("profile.png", "echo owned\n");
  std::filesystem::create_symlink(dir.path() / "data" / "KALDREON.SCO", dir.path() / "table.png");
  std::filesystem::create_symlink(dir.path() / "nowhere" / "x", dir.path() / "dangling.png");
  dir.Write("twice.txt", "at 1000 shot again.png\n+500 shot again.png\n+500 end\n");
  ASSERT_EQ(Run("--headless --data data --script twice.txt").code, 0) << "its own picture, taken again";
  const std::string earlier = dir.Read("again.png");
  ASSERT_GT(earlier.size(), 100u);
  for (const std::string target : {"profile.png", "table.png", "dangling.png", "again.png"}) {
    SCOPED_TRACE(target);
    dir.Write("shot.txt", "at 1000 shot " + target + "\n+500 end\n");
    const ProgramRun r = Run("--headless --data data --script shot.txt", "unlimited");
    EXPECT_EQ(r.code, 73);
    EXPECT_EQ(r.output,
              "kaldreon: " + target + " is there already: a shot makes a new file and never replaces one\n");
  }
  EXPECT_EQ(dir.Read("profile.png"), "echo owned\n");
  EXPECT_EQ(dir.Read("data/KALDREON.SCO"), table);
  EXPECT_FALSE(dir.Exists("nowhere"));
  EXPECT_EQ(dir.Read("again.png"), earlier);
}

// The height in a PNG file's header.
int PngRows(const std::string& png) {
  return png.size() < 24 ? -1 : uint8_t(png[22]) << 8 | uint8_t(png[23]);
}

std::string Shipped() {
  return std::string(KALDREON_SOURCE_DIR) + "/data";
}

// A damaged settings file costs one warning line naming the file and the line, and the run goes
// on with the defaults for what could not be read; a headless run never writes the file.
TEST_F(CommandLine, ADamagedSettingsFileWarnsOnceAndTheRunGoesOn) {
  if (!std::filesystem::exists(Shipped() + "/KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  const std::string damaged = "[machine]\nvolume = 50\nadapter = vga\nthis is no setting\n";
  WriteSettingsFile(damaged);
  dir.Write("shot.txt", "at 1000 shot shot.png\n+10 end\n");
  const ProgramRun r = KaldreonShooting(
      dir, "--headless --seed 1 --data " + Shipped() + " --script " + (dir.path() / "shot.txt").string());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "kaldreon: " + SettingsFile().string() +
                          ":3: 'vga' is not a value for adapter; the default is used\n")
      << "one line, the first fault";
  EXPECT_EQ(dir.Read("config/kaldreon/kaldreon.conf"), damaged);
  const std::string png = dir.Read("shot.png");
  EXPECT_EQ(PngRows(png), 200) << "the adapter's default: the colour adapter's 200 rows";

  const ProgramRun ignored = KaldreonShooting(dir, "--no-config --headless --seed 1 --data " + Shipped() +
                                                       " --script " + (dir.path() / "shot.txt").string());
  EXPECT_EQ(ignored.code, 0);
  EXPECT_EQ(ignored.output, "") << "--no-config reads nothing";
}

// Samples of a WAV file the program wrote (the 44-byte header skipped).
std::vector<int16_t> WavSamples(const std::string& f) {
  std::vector<int16_t> out;
  for (std::size_t at = 44; at + 1 < f.size(); at += 2)
    out.push_back(int16_t(uint16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8)));
  return out;
}

// The recording is what the player hears: at volume 50 the same wave at half the swing, with the
// same zero crossings; the settings file's volume counts unless the command line names one.
TEST_F(CommandLine, TheVolumeScalesTheRecordingAndTheCommandLineWinsOverTheFile) {
  if (!std::filesystem::exists(Shipped() + "/KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  dir.Write("play.txt", "at 3000 key Space tap\n+2000 key Space tap\n+1500 key Space down\n+3000 end\n");
  const auto record = [&](const std::string& options) {
    const std::string wav = (dir.path() / "run.wav").string();
    const ProgramRun r = Kaldreon("--headless --seed 7 --data " + Shipped() + " --script " +
                                  (dir.path() / "play.txt").string() + " --wav " + wav + " " + options);
    EXPECT_EQ(r.code, 0) << options << ": " << r.output;
    return dir.Read("run.wav");
  };
  const std::string full = record("--no-config"), half = record("--no-config --volume 50");
  const std::vector<int16_t> a = WavSamples(full), b = WavSamples(half);
  ASSERT_EQ(a.size(), b.size());
  int peakA = 0, peakB = 0, crossings = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    peakA = std::max(peakA, std::abs(int(a[i])));
    peakB = std::max(peakB, std::abs(int(b[i])));
    ASSERT_LE(std::abs(2 * b[i] - a[i]), 2) << "sample " << i;
    if (i > 0) {
      ASSERT_EQ((a[i - 1] > 0) != (a[i] > 0), (b[i - 1] > 0) != (b[i] > 0)) << "zero crossing at " << i;
      crossings += (a[i - 1] > 0) != (a[i] > 0);
    }
  }
  EXPECT_EQ(peakA, 8000);
  EXPECT_EQ(peakB, 4000);
  EXPECT_GT(crossings, 1000) << "the game made sound";

  WriteSettingsFile("[machine]\nvolume = 50\n");
  EXPECT_TRUE(record("") == half) << "the file's volume";
  EXPECT_TRUE(record("--volume 100") == full) << "the command line over the file";
  EXPECT_EQ(dir.Read("config/kaldreon/kaldreon.conf"), "[machine]\nvolume = 50\n") << "and not written back";
}

TEST_F(CommandLine, TheAdapterComesFromTheFileUnlessTheCommandLineNamesOne) {
  if (!std::filesystem::exists(Shipped() + "/KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  dir.Write("shot.txt", "at 1000 shot shot.png\n+10 end\n");
  const std::string other = (dir.path() / "other.conf").string();
  dir.Write("other.conf", "adapter = hercules\n");
  WriteSettingsFile("[machine]\nadapter = hercules\n");
  const struct {
    const char* options;
    int rows;
  } cases[] = {
      {"", 348},
      {"--cga", 200},
      {"--no-config", 200},
      {"--no-config --hercules", 348},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const ProgramRun r =
        KaldreonShooting(dir, std::string(c.options) + " --headless --seed 1 --data " + Shipped() +
                                  " --script " + (dir.path() / "shot.txt").string());
    EXPECT_EQ(r.code, 0) << r.output;
    const std::string png = dir.Read("shot.png");
    EXPECT_EQ(PngRows(png), c.rows);
  }
  std::filesystem::remove(SettingsFile());
  const ProgramRun named =
      KaldreonShooting(dir, "--config " + other + " --headless --seed 1 --data " + Shipped() + " --script " +
                                (dir.path() / "shot.txt").string());
  EXPECT_EQ(named.code, 0) << named.output;
  const std::string png = dir.Read("shot.png");
  EXPECT_EQ(PngRows(png), 348) << "--config names the file";
  EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "a headless run makes no file";
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// The settings file's [keys] are the player's keys, and an input script's keys are the player's:
// Z given Space's part skips the intro as Space does, to the byte; without the file it is only Z.
TEST_F(CommandLine, AKeyOfTheSettingsFilesMapDoesWhatItsPcKeyDoesInAScript) {
  if (!std::filesystem::exists(Shipped() + "/KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  WriteSettingsFile("[machine]\nvolume = 50\n[keys]\nZ = Space\n");
  const auto titleShot = [&](const char* key, const std::string& options) {
    std::filesystem::remove(dir.path() / "title.png");
    dir.Write("skip.txt", std::string("at 300 key ") + key + " tap\nat 1000 shot title.png\n+10 end\n");
    const ProgramRun r = Kaldreon("--headless --seed 3 --data " + Shipped() + " --script " +
                                      (dir.path() / "skip.txt").string() + " " + options,
                                  "cd " + dir.path().string() + " && ");
    EXPECT_EQ(r.code, 0) << key << " " << options << ": " << r.output;
    return dir.Read("title.png");
  };
  const std::string bySpace = titleShot("Space", "--no-config");
  const std::string byZ = titleShot("Z", "");
  ASSERT_FALSE(bySpace.empty());
  EXPECT_TRUE(byZ == bySpace) << "Z skipped the intro as Space does";
  EXPECT_FALSE(titleShot("Z", "--no-config") == bySpace) << "the plain machine: Z is only Z";
  WriteSettingsFile("[keys]\nZ = Space\nQ = Sapce\n");
  std::filesystem::remove(dir.path() / "title.png");
  const ProgramRun damaged =
      Kaldreon("--headless --seed 3 --data " + Shipped() + " --script " + (dir.path() / "skip.txt").string(),
               "cd " + dir.path().string() + " && ");
  EXPECT_EQ(damaged.output, "kaldreon: " + SettingsFile().string() + ":3: 'Sapce' is no key\n")
      << "one warning naming the file and the line";
  // A map without a key for Space would keep the intro from ever being skipped: it is refused with
  // one line, and the run plays on the default keys.
  WriteSettingsFile("[machine]\nvolume = 50\n[keys]\nSpace = none\n");
  std::filesystem::remove(dir.path() / "title.png");  // a shot never replaces a file
  const ProgramRun unplayable =
      Kaldreon("--headless --seed 3 --data " + Shipped() + " --script " + (dir.path() / "skip.txt").string(),
               "cd " + dir.path().string() + " && ");
  EXPECT_EQ(unplayable.output, "kaldreon: " + SettingsFile().string() +
                                   ":4: Nothing would send Space; the default keys are used\n");
  EXPECT_TRUE(titleShot("Space", "") == bySpace) << "Space skipped the intro";
  // The command line's map is the run's, one entry an option, checked the same way.
  EXPECT_TRUE(titleShot("Z", "--no-config --keys Q=Esc --keys Z=Space") == bySpace) << "--keys Z=Space";
  std::filesystem::remove(dir.path() / "title.png");
  const ProgramRun byOption = Kaldreon("--no-config --keys Space=none --headless --seed 3 --data " +
                                           Shipped() + " --script " + (dir.path() / "skip.txt").string(),
                                       "cd " + dir.path().string() + " && ");
  EXPECT_EQ(byOption.output, "kaldreon: --keys: Nothing would send Space; the default keys are used\n");
}

}  // namespace
}  // namespace kal
