#include "shell/run_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Standard output that notes, at its first character, what state the machine was in then.
class WatchedOutput : public std::streambuf {
 public:
  MachineHost* m = nullptr;
  std::string text;
  bool sawGraphicsOpen = false, sawSpeakerSounding = false;
  std::size_t sawKeysWaiting = 0;
  Handler sawKeyboard, sawTick;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (text.empty()) {
      sawGraphicsOpen = m->gfx().IsOpen();
      sawSpeakerSounding = m->SpeakerSounding();
      sawKeysWaiting = m->BiosBufferCount();
      sawKeyboard = m->GetVector(kKeyboardVector);
      sawTick = m->GetVector(kTickVector);
    }
    text.push_back(static_cast<char>(c));
    return c;
  }
};

constexpr const char* kFarewell = "So long and thanx for fightin' this fish.\n\n";

class QuitTest : public ::testing::TestWithParam<bool> {
 protected:
  QuitTest() : out(&watch), m(Options()) { watch.m = &m; }
  MachineOptions Options() {
    MachineOptions o;
    o.dataDir = dir.path();
    o.hercules = GetParam();
    o.out = &out;
    return o;
  }

  test::TempDir dir;
  WatchedOutput watch;
  std::ostream out;
  HeadlessMachine m;
};

// The hooks start-up makes, with a tone playing and keys waiting in the system buffer.
TEST_P(QuitTest, PutsEverythingBackThenSaysFarewellAndEndsWithStatusZero) {
  Game g{m};
  const Handler keyboard = m.GetVector(kKeyboardVector);
  const Handler tick = m.GetVector(kTickVector);
  InstallKeyboardHandler(g);
  InitDisplay(g);
  InstallSoundTimer(g);
  InitMouse(g);
  m.DelayMs(200);
  StartSoundEffect(g, 4);
  m.DelayMs(100);
  ASSERT_TRUE(m.SpeakerSounding());
  SetKeyboardHandler(g, g.systemKeyboardHandler);  // as the title screen's wait leaves it
  m.HostKeyDown(HostKey::D);
  m.HostKeyUp(HostKey::D);
  m.HostKeyDown(HostKey::I);
  m.KeyWaiting();
  SetKeyboardHandler(g, g.gameKeyboardHandler);
  ASSERT_GT(m.BiosBufferCount(), 0u);
  const std::size_t changes = m.SpeakerLog().size();

  int code = -1;
  try {
    Quit(g);
  } catch (const ProgramStop& stop) {
    code = stop.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(watch.text, kFarewell);
  // Everything was undone before the first character of the farewell.
  EXPECT_EQ(watch.sawKeyboard, keyboard);
  EXPECT_EQ(watch.sawTick, tick);
  EXPECT_FALSE(watch.sawGraphicsOpen);
  EXPECT_EQ(watch.sawKeysWaiting, 0u);
  EXPECT_FALSE(watch.sawSpeakerSounding);
  // Nothing sounds from Quit on: its one speaker change is the silence.
  ASSERT_EQ(m.SpeakerLog().size(), changes + 1);
  EXPECT_EQ(m.SpeakerLog().back().divisor, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file written";
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, QuitTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Hercules" : "Cga"; });

// The whole program on the shipped content, in a game directory of its own.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f :
         std::filesystem::directory_iterator(std::filesystem::path(KALDREON_SOURCE_DIR) / "data"))
      std::filesystem::copy_file(f.path(), dir.path() / f.path().filename());
    before = Files();
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
      files[f.path().filename().string()] = dir.Read(f.path().filename().string());
    return files;
  }
  MachineOptions Options(bool hercules = false) {
    MachineOptions o;
    o.dataDir = dir.path();
    o.hercules = hercules;
    o.seed = 7;
    o.out = &out;
    o.err = &err;
    return o;
  }
  // Runs the program to its end and checks that the PC is left as it was found.
  int Run(HeadlessMachine& m, std::string_view script) {
    const Handler keyboard = m.GetVector(kKeyboardVector);
    const Handler tick = m.GetVector(kTickVector);
    if (!script.empty()) m.LoadInputScript(script);
    const int code = RunProgram(m);
    EXPECT_EQ(m.GetVector(kKeyboardVector), keyboard);
    EXPECT_EQ(m.GetVector(kTickVector), tick);
    EXPECT_FALSE(m.gfx().IsOpen());
    EXPECT_FALSE(m.SpeakerSounding());
    EXPECT_EQ(m.BiosBufferCount(), 0u);
    return code;
  }

  test::TempDir dir;
  std::map<std::string, std::string> before;
  std::ostringstream out, err;
};

TEST_F(ProgramTest, EscOnTheFirstTitleEndsTheRunWithTheFarewellOnBothAdapters) {
  for (bool hercules : {false, true}) {
    SCOPED_TRACE(hercules ? "Hercules" : "CGA");
    out.str("");
    HeadlessMachine m(Options(hercules));
    // Space ends the intro during its descent; Esc on the title screen ends the run.
    EXPECT_EQ(Run(m, "at 1000 key Space tap\nat 3000 key Esc tap\n"), 0);
    EXPECT_EQ(out.str(), kFarewell);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Files(), before) << "no file written";
    EXPECT_FALSE(m.CtrlBreakCheck());
  }
}

TEST_F(ProgramTest, AfterAGameTheTitleComesBackWithoutTheIntro) {
  HeadlessMachine m(Options());
  // Start a game, launch level 1, give it up, leave the game-over screen: the title is back at
  // once (a second intro, which takes no Esc, would keep the run going to its time-out), and Esc
  // there ends the run.
  EXPECT_EQ(Run(m,
                "at 1000 key Space tap\n"
                "at 3000 key Enter tap\n"
                "at 5000 key Space tap\n"
                "at 7000 key Esc tap\n"
                "at 10000 key Space tap\n"
                "at 12000 key Esc tap\n"),
            0);
  EXPECT_EQ(out.str(), kFarewell);
  EXPECT_EQ(Files(), before) << "a score of 0 enters nothing";
  EXPECT_LT(m.NowUs(), 13'000'000u);
}

TEST_F(ProgramTest, ClosingTheWindowDuringPlayIsQuit) {
  HeadlessMachine m(Options());
  EXPECT_EQ(Run(m,
                "at 1000 key Space tap\n"
                "at 3000 key Enter tap\n"
                "at 5000 key Space tap\n"
                "at 7000 close\n"),
            0);
  EXPECT_EQ(out.str(), kFarewell);
  EXPECT_EQ(Files(), before);
}

// A host that asks for the close at its n-th poll (0: never). Until the table is saved, after
// `watchFromUs` it notes the polls that find the save under way: a file in the game directory
// that was not there before the run.
class CloseAtPoll : public HeadlessMachine {
 public:
  CloseAtPoll(const MachineOptions& o, uint64_t closeAt, uint64_t watchFromUs, std::size_t files)
      : HeadlessMachine(o), closeAt_(closeAt), watchFromUs_(watchFromUs), files_(files) {}
  std::vector<uint64_t> savingPolls;

 protected:
  void PollHost() override {
    if (++polls_ == closeAt_) HostClose();
    if (closeAt_ != 0 || NowUs() < watchFromUs_ || saved_) return;
    const auto n =
        static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(Options().dataDir), {}));
    if (n > files_) savingPolls.push_back(polls_);
    saved_ = n == files_ && !savingPolls.empty();
  }

 private:
  uint64_t polls_ = 0, closeAt_, watchFromUs_;
  std::size_t files_;
  bool saved_ = false;
};

// The window's close (or SIGTERM, SIGINT) arriving at any point while the table is being written
// waits for the save: the name the player confirmed is in the table, no scratch file is left,
// and then the program quits as it always does.
TEST_F(ProgramTest, ACloseDuringTheSaveWaitsForTheTableThenQuits) {
  std::string empty;
  for (int k = 1; k <= 10; ++k) empty += "NOBODY" + std::string(24, ' ') + "     1\r\n0\r\n";
  dir.Write("KALDREON.SCO", empty);
  before = Files();
  // Skip the intro, start a game, fire while sweeping the field for 12 s, give up, leave the
  // game-over page, type a name; Enter at 19.1 s saves it.
  std::string script = "at 300 key Space tap\n+700 key Space tap\n+700 key Space tap\n";
  for (int i = 0; i < 60; ++i)
    script += "+100 mouse move " + std::string((i / 10) % 2 ? "-6" : "6") +
              " 0\n+50 mouse left down\n+50 mouse left up\n";
  script +=
      "+100 key Esc tap\n+2500 key Space tap\n+500 type ada\nat 19100 key Enter tap\n+1500 key Space tap\n"
      "+1000 key Esc tap\n";
  constexpr uint64_t kEnterUs = 19'100'000;

  std::string saved;
  std::vector<uint64_t> polls;
  {
    CloseAtPoll m(Options(), 0, kEnterUs, before.size());
    EXPECT_EQ(Run(m, script), 0);
    saved = Files()["KALDREON.SCO"];
    ASSERT_EQ(saved.rfind("ADA" + std::string(27, ' ') + "     1\r\n", 0), 0u) << "the game was entered";
    polls = m.savingPolls;
  }
  ASSERT_GE(polls.size(), 20u) << "a poll at every line written";
  for (const uint64_t poll : polls) {
    SCOPED_TRACE("close at poll " + std::to_string(poll));
    for (const auto& [name, bytes] : before) dir.Write(name, bytes);
    out.str("");
    CloseAtPoll m(Options(), poll, 0, 0);
    EXPECT_EQ(Run(m, script), 0);
    EXPECT_EQ(out.str(), kFarewell);
    EXPECT_LT(m.NowUs(), kEnterUs + 1'000'000) << "the close ended the run, not the script";
    std::map<std::string, std::string> after = before;
    after["KALDREON.SCO"] = saved;
    EXPECT_EQ(Files(), after);
  }
}

// A missing file stops the run where it is read, without Quit: no farewell, the DOS code as the
// status, and still the handlers, the screen and the speaker put back before the report.
TEST_F(ProgramTest, AFileErrorAtStartUpStillLeavesThePcAsItWasFound) {
  for (const char* missing : {"KALDREON.DAT", "KALDREON.SCO", "kaldreon.spr"}) {
    SCOPED_TRACE(missing);
    for (const auto& [name, bytes] : before) dir.Write(name, bytes);
    std::filesystem::remove(dir.path() / missing);
    out.str("");
    err.str("");
    HeadlessMachine m(Options());
    EXPECT_EQ(Run(m, ""), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("Runtime error 002 at ", 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace kal
