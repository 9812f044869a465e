/*
 * Checks the game's mouse calls on a headless machine, each test once per display adapter. The
 * display is set up first, then a test calls InitMouse, feeds host motion or buttons, and asks for
 * the position or a button. One test takes the driver away to see what the game reads when nobody
 * answers.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"

namespace kal {
namespace {

struct Position {
  uint16_t x, y;
  friend bool operator==(const Position&, const Position&) = default;
};
MachineOptions Options(bool hercules) {
  MachineOptions o;
  o.hercules = hercules;
  return o;
}

Position Read(Game& g) {
  // Starts at zero, so a read that stored nothing would show as (0, 0).
  Position p{};
  ReadMousePosition(g, p.x, p.y);
  return p;
}

class MouseTest : public ::testing::TestWithParam<bool> {
 protected:
  MouseTest() : m(Options(GetParam())) {}
  void SetUp() override { InitDisplay(g); }
  // The last row counted from 0: 347 on Hercules, 199 on CGA.
  uint16_t maxY() const { return GetParam() ? 347 : 199; }

  HeadlessMachine m;
  Game g{m};
};

TEST_P(MouseTest, WithoutADriverTheGameHearsBackWhatItLastWrote) {
  // Must come before InitMouse, so that the start-up requests go unanswered too.
  m.SetMousePresent(false);
  InitMouse(g);
  // With no answer, the values left by the start-up requests are read back as a position: (0, 199)
  // on CGA.
  EXPECT_EQ(Read(g), (Position{0, maxY()}));
  m.HostMouseMotion(30, -20);
  m.HostMouseButton(0, true);
  m.HostMouseButton(1, true);
  EXPECT_FALSE(MouseLeftButton(g));
  EXPECT_FALSE(MouseRightButton(g));
  SetMousePosition(g, 200, 140);
  EXPECT_EQ(Read(g), (Position{200, 140}));
  EXPECT_EQ(g.mouse.function, 3) << "nothing answered, so the request stays as we sent it";
}

TEST_P(MouseTest, TheResetAndVerticalRangeFollowTheScreen) {
  InitMouse(g);
  SetMousePosition(g, 200, 140);
  // 200 + 5 and 140 - 3 give (205, 137), inside both screens, so no limit interferes.
  m.HostMouseMotion(5, -3);
  EXPECT_EQ(Read(g), (Position{205, 137}));
  m.HostMouseMotion(0, 5000);
  EXPECT_EQ(Read(g).y, maxY());
  m.HostMouseMotion(0, -5000);
  EXPECT_EQ(Read(g).y, 0);
  m.HostMouseMotion(-5000, 0);
  EXPECT_EQ(Read(g).x, 0);
  // The step before left x at 0, so this motion should land exactly on the limit.
  m.HostMouseMotion(kFieldMaxX, 0);
  EXPECT_EQ(Read(g).x, kFieldMaxX) << "the ship's whole range is reachable";
}

TEST_P(MouseTest, EachQuestionIsAFreshRequestAndOnlyTheTwoButtonBitsCount) {
  InitMouse(g);
  EXPECT_FALSE(MouseLeftButton(g));
  m.HostMouseButton(0, true);  // pressed between two questions: only the second sees it
  EXPECT_TRUE(MouseLeftButton(g));
  EXPECT_FALSE(MouseRightButton(g));
  m.HostMouseButton(1, true);
  EXPECT_TRUE(MouseLeftButton(g));
  EXPECT_TRUE(MouseRightButton(g));
  m.HostMouseButton(0, false);
  m.HostMouseButton(1, false);
  // Only the third button is down now, and it must not pass for either of the other two.
  m.HostMouseButton(2, true);
  EXPECT_FALSE(MouseLeftButton(g));
  EXPECT_FALSE(MouseRightButton(g));
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, MouseTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Hercules" : "Cga"; });

}  // namespace
}  // namespace kal
