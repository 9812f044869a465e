#include "shell/run_game.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "gfx/display.h"
#include "platform/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Standard output that notes, at its first character, what state the machine was in then.
class WatchedOutput : public std::streambuf {
 public:
  Machine* m = nullptr;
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
                         [](const auto& info) { return info.param ? "Hercules" : "Cga"; });

}  // namespace
}  // namespace kal
