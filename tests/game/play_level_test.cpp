/*
 * Runs whole levels through PlayLevel, and HandleGameKeys by itself, and checks how long they last
 * and what they leave in the game state. A test fills the schedule, presses host keys or buttons
 * and calls Play, which reads the level's length off the machine's frame counter. A schedule entry
 * is consumed on every 21st frame, so a level of two entries that nothing cuts short lasts 42
 * frames. Host input stays down until it is released, so tests that loop over cases also undo it.
 */
#include "game/play_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/play_fixture.h"
#include "gfx/starfield.h"

namespace kal {
namespace {

using test::SetType;

class PlayLevelTest : public test::PlayTest {
 protected:
  PlayLevelTest() {
    InitStars(g);
    g.state.lives = 5;
    g.sound.soundOn = true;
    for (std::size_t i = 1; i <= 200; ++i) g.schedule.entries[i] = 0;
  }
  // Frames PlayLevel ran.
  uint64_t Play() {
    const uint64_t before = m.FrameCount();
    PlayLevel(g);
    return m.FrameCount() - before;
  }
};

TEST_F(PlayLevelTest, ALevelLastsUntilTheTickThatConsumesItsLastEntry) {
  // Length 0 ends in its first frame, before any entry is consumed; the others end in the frame of
  // their last tick, 21 * 1 and 21 * 3.
  struct Case {
    uint16_t length;
    uint64_t frames;
  } cases[] = {{0, 1}, {1, 21}, {3, 63}};
  for (const Case& c : cases) {
    ResetField();
    g.schedule.length = c.length;
    g.schedule.entries[c.length == 0 ? 1 : c.length] = 1;  // the last entry still enters
    EXPECT_EQ(Play(), c.frames) << c.length;
    EXPECT_EQ(g.schedulePosition, c.length);
  }
  EXPECT_EQ(g.slots[1].type, 1);
  EXPECT_LE(g.slots[1].y, kFieldMaxY) << "enemies still in flight are left where they are";
}

TEST_F(PlayLevelTest, AFrameRunsItsStepsInOrder) {
  // An enemy placed on the ship by the frame's spawn tick is moved, then collides in that frame;
  // the banner set by the warning is taken up in the same frame.
  SetType(g, 1, kShipStartX, kShipStartY, {{0, 0, 0, 1}});
  g.schedule.length = 25;
  g.schedule.entries[2] = 1;
  // One entry is already used and the clock is one frame short of a tick, so the first frame takes
  // entry 2. With a single life left, the collision also ends the level after that frame.
  g.schedulePosition = 1;
  g.spawnClock = 20;
  g.keys.keyEsc = 0;
  g.state.lives = 1;
  EXPECT_EQ(Play(), 1u);
  EXPECT_EQ(g.state.lives, 0);
  EXPECT_EQ(g.slots[1].type, kExplosionType);
  EXPECT_EQ(g.state.bannerText.view(), "TARGET NEAR!");
  // The warning sets 80 and the banner step of the same frame takes one off.
  EXPECT_EQ(g.state.bannerTimer, 79);
}

TEST_F(PlayLevelTest, EscGivesUpAfterTheFrame) {
  g.schedule.length = 10;
  m.HostKeyDown(HostKey::Esc);
  // Ten entries would last 210 frames. Esc ends the level by setting lives to 0, the same state a
  // lost last life leaves.
  EXPECT_EQ(Play(), 1u);
  EXPECT_EQ(g.state.lives, 0);
}

TEST_F(PlayLevelTest, LosingTheLastLifeStillRunsTheGameKeys) {
  SetType(g, 1, kShipStartX, kShipStartY, {{0, 0, 0, 1}});
  g.schedule.length = 10;
  g.schedule.entries[1] = 1;
  g.state.lives = 1;
  m.HostKeyDown(HostKey::S);
  // Frame 21 is both the tick that brings the fatal enemy and the first frame on which S, held
  // since frame 1, may switch again. Were the keys skipped after the collision, the sound would
  // stay off.
  EXPECT_EQ(Play(), 21u);
  EXPECT_EQ(g.state.lives, 0);
  EXPECT_TRUE(g.sound.soundOn) << "off on frame 1, on again on frame 21, the last";
  EXPECT_EQ(g.sound.toggleLockout, 19);
}

TEST_F(PlayLevelTest, TheCheatSkipEndsTheLevelOnlyInCheatMode) {
  struct Case {
    bool cheat;
    bool enter, right;
    uint64_t frames;
  } cases[] = {
      {true, true, false, 1},
      {true, false, true, 1},
      {false, true, false, 42},
      {false, false, true, 42},
  };
  for (const Case& c : cases) {
    ResetField();
    g.cheatMode = c.cheat;
    g.schedule.length = 2;
    m.HostMouseButton(1, c.right);
    if (c.enter) {
      m.HostKeyDown(HostKey::Enter);
    } else {
      m.HostKeyUp(HostKey::Enter);
    }
    EXPECT_EQ(Play(), c.frames) << c.cheat << c.enter << c.right;
    EXPECT_EQ(g.state.lives, 5);
  }
}

TEST_F(PlayLevelTest, HoldingSSwitchesTheSoundOnceEveryTwentyFrames) {
  std::vector<int> switched;
  g.keys.keyS = 1;
  m.SpeakerTone(440);
  for (int f = 1; f <= 45; ++f) {
    const bool was = g.sound.soundOn;
    HandleGameKeys(g);
    if (g.sound.soundOn != was) switched.push_back(f);
    if (f == 1) {
      EXPECT_FALSE(m.SpeakerSounding()) << "the tone that was sounding is cut";
    }
  }
  // After a switching frame the lock-out reads 19 and drops by one a frame. It reaches 0 after
  // frame 20, so frame 21 switches again.
  EXPECT_EQ(switched, (std::vector<int>{1, 21, 41}));
  g.keys.keyS = 0;
  for (int f = 1; f <= 20; ++f) HandleGameKeys(g);
  EXPECT_EQ(g.sound.toggleLockout, 0);
  HandleGameKeys(g);
  EXPECT_EQ(g.sound.toggleLockout, 0) << "it rests at 0";
}

TEST_F(PlayLevelTest, PWithSpaceTheButtonOrEscAlreadyHeldDoesNotPause) {
  struct Case {
    HostKey key;
    bool button;
  } cases[] = {{HostKey::Space, false}, {HostKey::Esc, false}, {HostKey::P, true}};
  for (const Case& c : cases) {
    m.HostKeyDown(HostKey::P);
    m.HostKeyDown(c.key);
    m.HostMouseButton(0, c.button);
    m.KeyWaiting();  // delivered
    const uint64_t before = m.NowUs();
    HandleGameKeys(g);
    EXPECT_LT(m.NowUs() - before, 1000u) << "no wait";
    m.HostKeyUp(c.key);
    m.HostKeyUp(HostKey::P);
    m.HostMouseButton(0, false);
    m.KeyWaiting();
  }
}

// A pause waits for Space, the button or Esc; nothing of the frame moves meanwhile.
class PauseTest : public PlayLevelTest {};

TEST_F(PauseTest, PHeldPausesUntilSpaceTheButtonOrEsc) {
  struct Case {
    const char* release;
    bool givesUp;
  } cases[] = {{"key Space down", false}, {"mouse left down", false}, {"key Esc down", true}};
  for (const Case& c : cases) {
    // The script's times start at 0, so each case gets a machine of its own. They are in
    // milliseconds while NowUs counts microseconds, which puts the release at 500000.
    HeadlessMachine pm;
    Game pg{pm};
    InstallKeyboardHandler(pg);
    InitMouse(pg);
    pg.state.lives = 5;
    pg.sound.toggleLockout = 7;
    pm.LoadInputScript("at 0 key P down\nat 500 " + std::string(c.release) + "\n");
    // Lets the handler see P, due at time 0, before HandleGameKeys reads its flag.
    pm.KeyWaiting();
    ASSERT_EQ(pg.keys.keyP, 1);
    HandleGameKeys(pg);
    EXPECT_GE(pm.NowUs(), 500000u) << c.release;
    EXPECT_LT(pm.NowUs(), 600000u) << c.release;
    EXPECT_EQ(pm.FrameCount(), 0u) << c.release;
    EXPECT_EQ(pg.sound.toggleLockout, 6) << "the lock-out counts frames, not the pause";
    EXPECT_EQ(pg.state.lives, c.givesUp ? 0 : 5) << c.release;
  }
}

}  // namespace
}  // namespace kal
