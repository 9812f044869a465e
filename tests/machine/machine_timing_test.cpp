// The machine's clock, timer tick, frames, speaker and mouse driver, on the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Checks the headless machine's time, sound, mouse and random numbers against exact values, which
// works because its clock moves by the cost of machine calls and not by real time. A tick handler
// notes the clock in this log, and the timer test compares each entry with the moment the tick was
// due. The frame and speaker tests read the clock or the speaker's log after known calls. The
// mouse tests share a fixture that opens the graphics page first and runs once for each adapter,
// as the pointer's range depends on the screen.
struct TickLog {
  MachineHost* m;
  std::vector<uint64_t> times;
  static void Tick(void* ctx) {
    auto& t = *static_cast<TickLog*>(ctx);
    t.times.push_back(t.m->NowUs());
  }
};

// A tick comes every 65536 / 1193181 s, about 54.925 ms. One second holds 18.2 of them, ten
// seconds 182.06 and, after 600 frames at 60 a second, twenty seconds 364.1; the parts of a tick
// must carry over from one wait to the next.
TEST(Timer, TicksAt1193181Over65536HzInEveryWait) {
  HeadlessMachine m;
  TickLog log{&m, {}};
  m.SetVector(kTickVector, Handler{TickLog::Tick, &log});
  m.DelayMs(1000);
  EXPECT_EQ(m.TickCount(), 18u);
  for (int i = 0; i < 9; ++i) m.DelayMs(1000);
  EXPECT_EQ(m.TickCount(), 182u) << "10 s: 182.06 ticks";
  for (int i = 0; i < 600; ++i) m.EndFrame();
  EXPECT_EQ(m.TickCount(), 364u) << "20 s";
  // The log must agree with the machine's own count before its entries are compared.
  ASSERT_EQ(log.times.size(), 364u);
  // Each tick is taken on time, not at the end of the wait it fell into.
  for (std::size_t k = 0; k < log.times.size(); ++k) {
    // Reckoned from time zero for each tick, so errors cannot add up unseen: a period rounded down
    // to 54925 us would be some 160 us early by tick 364.
    const double due = static_cast<double>(k + 1) * 65536.0 * 1e6 / Machine::kPitHz;
    EXPECT_NEAR(static_cast<double>(log.times[k]), due, 11.0) << "tick " << k + 1;
  }
}

TEST(Clock, MovesOnlyInsideMachineCallsByTheirCost) {
  HeadlessMachine m;
  EXPECT_EQ(m.NowUs(), 0u);
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.gfx().DrawLine(0, 0, 100, 100);
  EXPECT_EQ(m.NowUs(), 0u) << "drawing is no machine call";
  m.KeyWaiting();
  m.RandomBelow(10);
  m.GetVector(kTickVector);
  // The three calls cost 30 us together; the drawing before them added nothing.
  EXPECT_EQ(m.NowUs(), 30u);
  m.SpeakerTone(1000);
  m.SpeakerOff();
  m.SpeakerOff();  // harmless when silent, but it still takes its slot
  EXPECT_EQ(m.NowUs(), 30u + 3 * Machine::kSpeakerSlotUs);
  m.DelayMs(40);
  // The delay adds exactly its 40000 us, with no charge of its own on top.
  EXPECT_EQ(m.NowUs(), 30u + 3 * Machine::kSpeakerSlotUs + 40000u);
}

// Frame n ends at n * 1000000 / fps, rounded down from the start of the run and not added up frame
// by frame. At 60 a second that is 16666, 33333 and so on, with 1000000 reached exactly at frame
// 60.
TEST(Frames, EndOnAFixedGridOfTheFrameRate) {
  for (int fps : {60, 70, 25}) {
    SCOPED_TRACE(fps);
    HeadlessMachine m(MachineOptions{.fps = fps});
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), 1000000u / fps);
    m.DelayMs(1);  // a little work inside the frame does not move the grid
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), 2000000u / fps);
    // At 60 a second this is 25 ms from 33333, so 58333: the third grid point, 50000, is already
    // past and the frame ends on the fourth, 66666.
    m.DelayMs(static_cast<uint16_t>(1500 / fps));  // a frame and a half late: the next grid point
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), 4000000u / fps);
    // From grid point 4 to grid point fps.
    for (int i = 0; i < fps - 4; ++i) m.EndFrame();
    EXPECT_EQ(m.NowUs(), 1000000u) << "a second of frames is a second";
    // One less than fps because the missed grid point counts as no frame: 3 + (60 - 4) = 59.
    EXPECT_EQ(m.FrameCount(), static_cast<uint64_t>(fps - 1));
  }
}

// A new frame rate (the game's speed from the menu) takes from the frame running on: its frames
// fall a new period apart, as on a machine started at that rate, and the ticks keep their grid.
// A machine that records keeps the rate its recording names.
TEST(Frames, ANewRateTakesFromTheFrameRunningAndARecordingKeepsItsOwn) {
  HeadlessMachine m;
  for (int i = 0; i < 30; ++i) m.EndFrame();
  const uint64_t at = m.NowUs();
  EXPECT_EQ(at, 500000u);
  ASSERT_TRUE(m.SetFrameRate(42));
  EXPECT_EQ(m.Options().fps, 42);
  HeadlessMachine fresh(MachineOptions{.fps = 42});
  for (int i = 1; i <= 84; ++i) {
    m.EndFrame();
    fresh.EndFrame();
    ASSERT_EQ(m.NowUs() - at, fresh.NowUs()) << "frame " << i << " at the new rate";
  }
  EXPECT_EQ(m.NowUs(), 2500000u) << "two seconds of frames at 42 are two seconds";
  EXPECT_EQ(m.TickCount(), fresh.TickCount() + 9) << "the half second before, in ticks";
  for (const int wrong : {0, kMaxFrameRate + 1}) EXPECT_FALSE(m.SetFrameRate(wrong));
  EXPECT_EQ(m.Options().fps, 42);

  test::TempDir dir;
  HeadlessMachine recording;
  ASSERT_TRUE(recording.StartRecording(dir.path() / "r.rec", "test"));
  EXPECT_TRUE(recording.FrameRateFixed());
  EXPECT_FALSE(recording.SetFrameRate(42));
  recording.EndFrame();
  EXPECT_EQ(recording.NowUs(), 1000000u / 60) << "the recording's own rate";
}

// Early frames: the player's input during a frame's wait starts the frame when it comes, never
// more than half a frame early; the frames after it ease back onto the grid.
constexpr uint64_t kHalf = 500000 / 60, kPayback = 1000000 / 60 / 16;

TEST(Frames, ThePlayersInputStartsAFrameEarlyButNeverMoreThanHalfAFrame) {
  constexpr uint64_t kFrame = 1000000 / 60;
  const uint64_t grid3 = 3000000 / 60, grid4 = 4000000 / 60;
  const struct {
    const char* script;  // during the third frame's wait (33.3 ms to 50 ms)
    uint64_t thirdStarts;
  } cases[] = {
      {"", grid3},                                // nothing came: the grid
      {"at 45 key Space down\n", 45000},          // at once
      {"at 36 key Space down\n", grid3 - kHalf},  // not before half a frame early
      {"at 45 mouse move 3 0\n", 45000},          // the mouse too
      {"at 45 mouse left down\n", 45000},         // and its buttons
      {"at 45 key F11 tap\n", grid3},             // a machine key is never the game's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    HeadlessMachine m;
    m.SetEarlyFrames(true);
    if (*c.script) m.LoadInputScript(c.script);
    m.EndFrame();
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), 2 * kFrame + 1) << "on the grid until the input comes";
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), c.thirdStarts);
    const uint64_t lead = grid3 - c.thirdStarts;
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), grid4 - (lead - std::min(lead, kPayback))) << "the next frame eases back";
  }
}

TEST(Frames, EarlyFramesKeepTheRateAndAHeldKeyOrAutoFireChangesNothing) {
  HeadlessMachine m;
  m.SetEarlyFrames(true);
  // Input before every frame: every frame half a frame early, evenly, and a second is 60 frames.
  for (int i = 1; i <= 120; ++i) {
    m.HostMouseMotion(i % 2 == 0 ? 1 : -1, 0);
    m.EndFrame();
    const uint64_t due = static_cast<uint64_t>(i) * 1000000 / 60;
    ASSERT_EQ(m.NowUs(), due - kHalf) << "frame " << i;
  }
  EXPECT_EQ(m.FrameCount(), 120u);
  // Space held, the keyboard repeating it, auto-fire pressing it: what the player holds is the
  // same, so the frames ease back onto the grid and stay there.
  m.HostKeyDown(HostKey::Space);
  m.EndFrame();
  EXPECT_EQ(m.NowUs(), 121u * 1000000 / 60 - kHalf);
  m.SetAutoFire(true);
  uint64_t lead = kHalf;
  for (int i = 122; i <= 135; ++i) {
    m.HostKeyDown(HostKey::Space, true);
    m.EndFrame();
    lead -= std::min(lead, kPayback);
    EXPECT_EQ(m.NowUs(), static_cast<uint64_t>(i) * 1000000 / 60 - lead) << "frame " << i;
  }
  EXPECT_EQ(lead, 0u);
  m.HostKeyUp(HostKey::Space);  // letting go is a change as well
  m.EndFrame();
  EXPECT_EQ(m.NowUs(), 136u * 1000000 / 60 - kHalf);
}

TEST(Frames, OffTheyKeepTheGrid) {
  HeadlessMachine m;
  m.LoadInputScript("at 5 key Space down\nat 25 key Space up\n");
  for (int i = 1; i <= 3; ++i) {
    m.EndFrame();
    EXPECT_EQ(m.NowUs(), static_cast<uint64_t>(i) * 1000000 / 60);
  }
}

// The divisor is 1193181 / hz rounded down, so 440 Hz gives 2711. 19 Hz gives 62799, the lowest
// tone whose divisor fits the timer's 16 bits; 18 Hz would need 66287.
TEST(Speaker, ProgramsTheTimerDivisorAndLogsEachChangeOnTheClock) {
  HeadlessMachine m;
  const struct {
    uint16_t hz, divisor;
  } tones[] = {{19, 62799}, {20, 59659}, {100, 11931}, {440, 2711}, {1000, 1193}, {10050, 118}, {65535, 18}};
  for (const auto& t : tones) {
    m.SpeakerTone(t.hz);
    EXPECT_TRUE(m.SpeakerSounding());
    EXPECT_EQ(m.SpeakerDivisor(), t.divisor) << t.hz << " Hz";
  }
  const std::size_t before = m.SpeakerLog().size();
  EXPECT_EQ(before, std::size(tones));
  for (uint16_t low : std::initializer_list<uint16_t>{18, 1, 0}) m.SpeakerTone(low);
  EXPECT_EQ(m.SpeakerLog().size(), before) << "18 Hz and less change nothing";
  // Still the divisor of the 65535 Hz tone, not a frequency.
  EXPECT_EQ(m.SpeakerDivisor(), 18);
  m.SpeakerOff();
  m.SpeakerOff();
  EXPECT_FALSE(m.SpeakerSounding());
  // The second SpeakerOff changes nothing and so adds no entry.
  ASSERT_EQ(m.SpeakerLog().size(), before + 1);
  // Divisor 0 stands for silence in the log.
  EXPECT_EQ(m.SpeakerLog().back().divisor, 0);

  // Each direct operation takes its slot: a run of them is spaced one slot apart on the log.
  const auto log = m.SpeakerLog();
  for (std::size_t i = 1; i < before; ++i)
    EXPECT_EQ(log[i].timeUs - log[i - 1].timeUs, Machine::kSpeakerSlotUs);
  // Three ignored low tones lie between the last tone and the off: they leave no entry but each
  // takes its slot, so the gap is four slots.
  EXPECT_EQ(log[before].timeUs - log[before - 1].timeUs, 4 * Machine::kSpeakerSlotUs);
}

struct MouseCase {
  bool hercules;
  // The last column and row the pointer can reach, one less than the screen's size.
  int maxX, maxY;
};

// The page is opened in the constructor, before a test's first driver call, so a reset finds the
// adapter's screen size.
class MouseDriver : public ::testing::TestWithParam<MouseCase> {
 protected:
  MouseDriver() : m(MachineOptions{.hercules = GetParam().hercules}) {
    m.gfx().OpenGraphics(GetParam().hercules ? kAdapterHercules : kAdapterCga,
                         GetParam().hercules ? kHerculesMode : kCgaHighMode);
  }
  // Runs one driver function and returns the registers as the driver left them: ax selects the
  // function, cx and dx carry its arguments.
  RegisterBlock Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    RegisterBlock r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    m.SoftwareInterrupt(kMouseVector, r);
    return r;
  }
  HeadlessMachine m;
};

TEST_P(MouseDriver, ResetsToTheWholeScreenAndKeepsThePointerInItsRanges) {
  const MouseCase c = GetParam();
  const RegisterBlock reset = Call(0);
  // FFFF says that a driver answers, and bx gives the number of buttons.
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 2);
  RegisterBlock r = Call(3);
  // The middle of the screen: 320, 100 on CGA and 360, 174 on Hercules.
  EXPECT_EQ(r.cx, (c.maxX + 1) / 2);
  EXPECT_EQ(r.dx, (c.maxY + 1) / 2);
  m.HostMouseMotion(-5000, -5000);
  r = Call(3);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  m.HostMouseMotion(5000, 5000);
  r = Call(3);
  EXPECT_EQ(r.cx, c.maxX);
  EXPECT_EQ(r.dx, c.maxY);
  Call(4, 200, 140);
  m.HostMouseMotion(3, -4);
  r = Call(3);
  // One unit of host motion moves the pointer one pixel, counted from where function 4 put it.
  EXPECT_EQ(r.cx, 203);
  EXPECT_EQ(r.dx, 136);
  Call(4, 0xFFFF, 9999);  // -1 and beyond the bottom: clamped
  r = Call(3);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, c.maxY);
  Call(8, 20, 10);  // the limits in either order
  r = Call(3);
  // The range becomes 10 to 20, and the pointer, waiting at the bottom, is pulled to 20 at once
  // without any motion.
  EXPECT_EQ(r.dx, 20);
  m.HostMouseMotion(0, -100);
  EXPECT_EQ(Call(3).dx, 10);
  Call(0);
  m.HostMouseMotion(0, 5000);
  EXPECT_EQ(Call(3).dx, c.maxY) << "a reset gives back the whole height";
}

// Bit 0 is the left button and bit 1 the right. Button 2 is pressed while both are held and
// released after both are up, and the bits stay as they were each time.
TEST_P(MouseDriver, ReportsTheLeftAndRightButtonsOnly) {
  Call(0);
  const struct {
    int button;
    bool down;
    uint16_t bits;
  } steps[] = {{0, true, 1}, {1, true, 3}, {2, true, 3}, {0, false, 2}, {1, false, 0}, {2, false, 0}};
  for (const auto& s : steps) {
    m.HostMouseButton(s.button, s.down);
    EXPECT_EQ(Call(3).bx, s.bits);
  }
}

// Every register must come back as it went in, the reset's too: ax stays 0 instead of turning
// FFFF, which is how a program learns that there is no mouse.
TEST_P(MouseDriver, WithoutAMouseNothingAnswers) {
  m.SetMousePresent(false);
  m.HostMouseButton(0, true);
  for (uint16_t f : std::initializer_list<uint16_t>{0, 3, 4, 8}) {
    RegisterBlock r;
    r.ax = f;
    r.bx = 0x1234;
    r.cx = 7;
    r.dx = 9;
    m.SoftwareInterrupt(kMouseVector, r);
    EXPECT_EQ(r.ax, f);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 7);
    EXPECT_EQ(r.dx, 9);
  }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, MouseDriver,
                         ::testing::Values(MouseCase{false, 639, 199}, MouseCase{true, 719, 347}));

// Machines a and b share a seed and must agree on every draw; c has another.
TEST(Random, IsRepeatableWithASeedAndStaysBelowItsLimit) {
  HeadlessMachine a(MachineOptions{.seed = 7}), b(MachineOptions{.seed = 7}), c(MachineOptions{.seed = 8});
  a.SeedRandom();
  b.SeedRandom();
  c.SeedRandom();
  int same = 0;
  std::vector<int> counts(5);
  for (int i = 0; i < 5000; ++i) {
    const uint16_t x = a.RandomBelow(2000);
    EXPECT_EQ(x, b.RandomBelow(2000));
    // Two unrelated sequences below 2000 agree by chance about 5000 / 2000 = 2.5 times, so the
    // limit of 20 leaves wide room.
    same += x == c.RandomBelow(2000);
    ++counts[a.RandomBelow(5)];
    // b and c draw here too, so that the three stay at the same place in their sequences for the
    // next round.
    b.RandomBelow(5);
    c.RandomBelow(5);
  }
  EXPECT_LT(same, 20) << "another seed, another sequence";
  for (int n : counts) EXPECT_NEAR(n, 1000, 150);
  // A limit of 0 has no number below it and gives 0.
  EXPECT_EQ(a.RandomBelow(0), 0);
  EXPECT_EQ(a.RandomBelow(1), 0);
}

}  // namespace
}  // namespace kal
