/*
 * Tests the sound sequencer in two ways. The fixture calls the tick handler by hand, so each step
 * of an effect can be checked against the speaker's state and its log of changes; the last test
 * lets the machine's clock raise the ticks and measures their spacing. Effects are started with
 * StartSoundEffect, which only selects one, and the next tick plays its first step. soundCurrent
 * and soundStep carry the state between calls.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// The fraction is dropped. hz must not be 0, so silence is compared with a plain 0 instead of
// going through here.
uint16_t Divisor(uint16_t hz) {
  return static_cast<uint16_t>(Machine::kPitHz / hz);
}

// The sequencer driven one tick at a time, the speaker observed after each.
class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallSoundTimer(g); }
  // Calls the handler with the same context the vector holds, so a step needs no waiting on the
  // clock.
  void Tick() { SoundTick(&g); }
  // Writes the resting state directly, effect 1 at step 1, to skip the opening steps or abandon
  // whatever is playing.
  void Idle() {
    g.sound.soundCurrent = 1;
    g.sound.soundStep = 1;
  }
  // The log grows with each speaker change, so a test notes this count first and later looks only
  // at the entries from there on.
  std::size_t Changes() const { return m.SpeakerLog().size(); }
  // What the speaker holds: its divisor, or 0 when silent.
  uint16_t Heard() const { return m.SpeakerSounding() ? m.SpeakerDivisor() : 0; }

  HeadlessMachine m;
  Game g{m};
};

TEST_F(SequencerTest, TheRunOpensWithTwoSilentStepsOfTheClosingPageEffect) {
  EXPECT_EQ(m.GetVector(kTickVector), (Handler{SoundTick, &g}));
  EXPECT_TRUE(g.sound.soundOn);
  EXPECT_EQ(g.sound.soundCurrent, 6);
  StartSoundEffect(g, 4);  // 100 is below 120: dropped
  Tick();
  // The first tick moves to step 2; the second finishes the effect and leaves the resting state.
  EXPECT_EQ(g.sound.soundStep, 2);
  Tick();
  EXPECT_EQ(g.sound.soundCurrent, 1);
  EXPECT_EQ(g.sound.soundStep, 1);
  EXPECT_EQ(Heard(), 0);
  const std::size_t before = Changes();
  Tick();  // idle: nothing happens
  EXPECT_EQ(Changes(), before);
}

TEST_F(SequencerTest, TheBonusLifeEffectPlaysItsTonesOneTickEach) {
  Idle();
  StartSoundEffect(g, 2);
  EXPECT_EQ(Heard(), 0) << "the first step waits for the next tick";
  const uint16_t hz[] = {50, 100, 200, 400, 800, 1000, 1100, 900, 600, 300};
  for (uint16_t f : hz) {
    Tick();
    EXPECT_EQ(Heard(), Divisor(f)) << f << " Hz";
  }
  // Ten ticks have played ten tones and the effect still counts as playing. The eleventh tick
  // silences the speaker and goes back to rest.
  EXPECT_EQ(g.sound.soundCurrent, 2);
  Tick();
  EXPECT_EQ(Heard(), 0);
  EXPECT_EQ(g.sound.soundCurrent, 1);
  EXPECT_EQ(g.sound.soundStep, 1);
}

TEST_F(SequencerTest, NegativeTonesAreClicksThatLeaveTheStepSilent) {
  Idle();
  StartSoundEffect(g, 3);  // 20, -20, -30, -40, -10050, 0
  Tick();
  EXPECT_EQ(Heard(), Divisor(20));
  for (uint16_t click : std::initializer_list<uint16_t>{20, 30, 40, 10050}) {
    const std::size_t before = Changes();
    Tick();
    EXPECT_EQ(Heard(), 0) << "silent after the click of " << click;
    ASSERT_GE(Changes(), before + 1);
    const auto log = m.SpeakerLog();
    bool clicked = false;
    // A click starts and ends inside one tick, so the speaker's state afterwards can't show it;
    // its divisor has to be looked for among the new log entries.
    for (std::size_t i = before; i < log.size(); ++i) clicked |= log[i].divisor == Divisor(click);
    EXPECT_TRUE(clicked) << click << " Hz sounded for its moment";
  }
  Tick();
  EXPECT_EQ(g.sound.soundCurrent, 1);

  // This effect mixes both kinds: the middle tone is held until the next tick, and the click after
  // it must leave the speaker silent again.
  Idle();
  StartSoundEffect(g, 7);  // -100, 100, -100, ...
  Tick();
  EXPECT_EQ(Heard(), 0);
  Tick();
  EXPECT_EQ(Heard(), Divisor(100));
  Tick();
  EXPECT_EQ(Heard(), 0);
}

struct PriorityCase {
  const char* what;
  std::vector<uint8_t> events;  // from idle: an effect to start, or 0 for a tick
  uint8_t current;              // what plays afterwards, and the step the next tick plays
  uint8_t step;
};

TEST_F(SequencerTest, AnEffectReplacesThePlayingOneOnlyAtEqualOrHigherPriority) {
  // Steps can be traced by hand. In {2, 0, 5, 0} the first tick moves effect 2 to step 2, the shot
  // changes nothing, and the second tick moves it to step 3. An effect that takes over starts at
  // step 1.
  const PriorityCase cases[] = {
      {"firing again restarts the shot from step 1", {5, 0, 0, 5}, 5, 1},
      {"a shot during the bonus-life effect is dropped, not queued", {2, 0, 5, 0}, 2, 3},
      {"hit, bonus life and praise in one frame: the bonus life plays", {3, 2, 4}, 2, 1},
      {"nothing cuts the closing page short", {6, 0, 2, 3, 4, 5, 7}, 6, 2},
      {"the closing page over the bonus life", {2, 0, 6}, 6, 1},
      {"a hit during target near is dropped", {7, 0, 3}, 7, 2},
      {"target near over a hit", {3, 0, 7}, 7, 1},
  };
  for (const PriorityCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the effect left by the case before could outrank the next one's first.
    Idle();
    for (uint8_t e : c.events) {
      if (e == 0) {
        Tick();
      } else {
        StartSoundEffect(g, e);
      }
    }
    EXPECT_EQ(g.sound.soundCurrent, c.current);
    EXPECT_EQ(g.sound.soundStep, c.step);
  }
}

TEST_F(SequencerTest, WithSoundOffAStartedEffectWaitsFrozenAtItsStep) {
  Idle();
  StartSoundEffect(g, 2);
  Tick();
  Tick();  // 100 Hz sounding, step 3 next
  g.sound.soundOn = false;
  m.SpeakerOff();  // the sound switch silences the speaker itself
  // Counted after the speaker is switched off, so that change isn't blamed on the ticks.
  const std::size_t before = Changes();
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Changes(), before);
  EXPECT_EQ(g.sound.soundStep, 3);
  StartSoundEffect(g, 5);  // still judged against the frozen effect: dropped
  EXPECT_EQ(g.sound.soundCurrent, 2);
  g.sound.soundOn = true;
  Tick();
  EXPECT_EQ(Heard(), Divisor(200)) << "carries on from the frozen step";
}

TEST_F(SequencerTest, ClickBurstClicksWithGrowingGapsAndZeroDoesNothing) {
  // Neither a zero nor a negative count may add a log entry.
  const std::size_t before = Changes();
  ClickBurst(g, 0);
  ClickBurst(g, -3);
  EXPECT_EQ(Changes(), before);

  ClickBurst(g, 4);
  const auto log = m.SpeakerLog();
  std::vector<uint64_t> clicks;
  for (std::size_t i = before; i < log.size(); ++i) {
    if (log[i].divisor != 0) {
      EXPECT_EQ(log[i].divisor, Divisor(1000));
      // Guards the look at the entry after a click, which would be past the end if the last click
      // were never stopped.
      ASSERT_LT(i + 1, log.size());
      EXPECT_EQ(log[i + 1].divisor, 0) << "each click is ended at once";
      clicks.push_back(log[i].timeUs);
    }
  }
  ASSERT_EQ(clicks.size(), 4u);
  // Two neighbouring gaps need three clicks, so this starts at the third: four clicks make three
  // gaps and two comparisons.
  for (std::size_t i = 2; i < clicks.size(); ++i)
    EXPECT_GT(clicks[i] - clicks[i - 1], clicks[i - 1] - clicks[i - 2]);
  EXPECT_FALSE(m.SpeakerSounding());
}

// The real timer tick on the machine clock: effect 2's tones in order, one tick apart, and the
// speaker output recorded as a WAV.
TEST(SoundTimer, TheTickPlaysEffectTwoAtTheTimersPace) {
  // The machine lives in the inner block and is destroyed before the recording is examined.
  test::TempDir dir;
  const auto wav = dir.path() / "bonus.wav";
  {
    MachineOptions options;
    options.dataDir = dir.path();
    options.wavPath = wav;
    HeadlessMachine m(options);
    Game g{m};
    const Handler powerOn = m.GetVector(kTickVector);
    InstallSoundTimer(g);
    EXPECT_EQ(g.systemTickHandler, powerOn);
    // A tick is about 55 ms, so 200 ms covers the two silent steps with room to spare.
    m.DelayMs(200);  // the opening silent steps
    ASSERT_EQ(g.sound.soundCurrent, 1);
    const std::size_t from = m.SpeakerLog().size();
    StartSoundEffect(g, 2);
    // Eleven ticks take about 604 ms. The rest of the second is idle and must add nothing, or the
    // exact size check below fails.
    m.DelayMs(1000);
    const auto log = m.SpeakerLog().subspan(from);
    const uint16_t hz[] = {50, 100, 200, 400, 800, 1000, 1100, 900, 600, 300, 0};
    ASSERT_EQ(log.size(), std::size(hz));
    // A tick is 65536 timer counts, here turned into microseconds: about 54,925. Each gap may
    // differ from that by 100.
    const double tickUs = 65536.0 * 1e6 / Machine::kPitHz;
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].divisor, hz[i] ? Divisor(hz[i]) : 0);
      if (i > 0) {
        EXPECT_NEAR(double(log[i].timeUs - log[i - 1].timeUs), tickUs, 100.0);
      }
    }
  }
  EXPECT_TRUE(std::filesystem::exists(wav));
  // The machine ran for at least 1.2 s, and the file must be larger than 96,044 bytes.
  EXPECT_GT(std::filesystem::file_size(wav), 44u + 48000u * 2u);
}

}  // namespace
}  // namespace kal
