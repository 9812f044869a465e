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

}  // namespace
}  // namespace kal
