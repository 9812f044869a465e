// The program's command line, run as the player runs it: wrong options and scripts stop it before
// the machine starts; a headless run stops as its script says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace kal {
namespace {

struct ProgramRun {
  int code;
  std::string output;  // standard output and error together
};

ProgramRun Kaldreon(const std::string& args) {
  const std::string command = std::string(KALDREON_BINARY_DIR) + "/kaldreon " + args + " 2>&1";
  ProgramRun r{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(KALDREON_BINARY_DIR) + "/kaldreon"))
      GTEST_SKIP() << "the program is not built";
  }
  test::TempDir dir;
};

TEST_F(CommandLine, AWrongOptionOrValueStopsWithStatus64) {
  dir.Write("bad.txt", "# fine\nat 100 key A tap\nat 50 end\n");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = Kaldreon(c.args);
    EXPECT_EQ(r.code, 64);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Runtime error"), std::string::npos) << "the machine never started";
  }
}

TEST_F(CommandLine, HelpAndVersionSucceed) {
  const ProgramRun help = Kaldreon("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--data", "--hercules", "--fps", "--seed", "--scale", "--fullscreen",
                             "--headless", "--script", "--wav", "--version"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  const ProgramRun version = Kaldreon("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.output, "kaldreon 1.0.0\n");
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
  const std::string shot = (dir.path() / "shot.png").string();
  dir.Write("play.txt",
            "at 3000 key Space tap\n+2000 key Space tap\n+1500 key Space down\n+3000 key Left down\n"
            "+1000 key Left up\n+500 mouse move 40 0\n+400 mouse left down\n+2000 shot " +
                shot + "\n+100 key Esc tap\n+3000 key Esc tap\n+2000 close\n");
  std::string pictures[2], sounds[2];
  ProgramRun runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string wav = (dir.path() / "run.wav").string();
    runs[i] = Kaldreon("--headless --seed 7 --data " + data + " --script " +
                       (dir.path() / "play.txt").string() + " --wav " + wav);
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

}  // namespace
}  // namespace kal
