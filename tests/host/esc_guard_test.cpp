// The Esc guard on the whole program, fed as the window and the tab feed it: the player's keys and
// pads through HeldKeys on the headless machine, at set machine times (a pad's south on the
// game-over page, too, which passes it and types nothing at the prompt). With the guard on, one Esc
// on a level's page, in play, at the name prompt or on the title changes nothing; a second within two
// seconds does what Esc does; with the guard off the first does. A script's Esc is never held back.
#include "host/esc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/held_input.h"
#include "machine/headless/headless_machine.h"
#include "one_bit_bmp.h"
#include "shell/run_game.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// What the player does, at a machine time (ms): a key of the keyboard, the pads' Esc, or a look at
// what the machine has done so far.
struct Act {
  int ms;
  enum Kind { KeyDown, KeyRepeat, KeyUp, PadDown, PadUp, Look } kind;
  HostKey key = HostKey::Esc;
};

struct Seen {
  uint64_t frames;
  std::string note;
  bool ended;
  bool bios;
};

// The headless machine with a player at its keyboard: the acts go through HeldKeys and the guard,
// exactly the window's path, when the machine's clock reaches them.
class PlayerMachine : public HeadlessMachine {
 public:
  PlayerMachine(const MachineOptions& o, bool guardOn, std::vector<Act> acts)
      : HeadlessMachine(o), guard(*this, guardOn), keys_(*this), acts_(std::move(acts)) {
    keys_.Guard(&guard);
  }
  EscGuard guard;
  std::vector<Seen> seen;

 protected:
  void PollHost() override {
    HeadlessMachine::PollHost();
    const uint64_t now = NowUs();
    while (next_ < acts_.size() && uint64_t(acts_[next_].ms) * 1000 <= now) {
      const Act& a = acts_[next_++];
      HostKeys pads;
      switch (a.kind) {
        case Act::KeyDown:
        case Act::KeyRepeat:
          keys_.Keyboard(a.key, true, a.kind == Act::KeyRepeat);
          break;
        case Act::KeyUp:
          keys_.Keyboard(a.key, false, false);
          break;
        case Act::PadDown:
          pads.set(std::size_t(a.key));
          keys_.Pads(pads);
          break;
        case Act::PadUp:
          keys_.Pads(pads);
          break;
        case Act::Look:
          seen.push_back({FrameCount(), std::string(guard.Note()), false, BiosKeyboardHandlerInstalled()});
          break;
      }
    }
  }

 private:
  HeldKeys keys_;
  std::vector<Act> acts_;
  std::size_t next_ = 0;
};

// A tiny game: level 1 is over in a moment and gives its bonus (a score the table takes), level 2
// lasts a minute; every tile a hollow square.
class EscGuardRun : public ::testing::Test {
 protected:
  EscGuardRun() {
    std::string dat = "enemy data\r\n1\r\n1,1,0\r\ntypes\r\n5\r\n";
    for (int t = 1; t <= 5; ++t) dat += "1,0,0,0,0,5,1\r\n";
    dir.Write("KALDREON.DAT", dat);
    std::string longSchedule = "170\r\n";
    for (int i = 0; i < 170; ++i) longSchedule += "0\r\n";
    for (int level = 1; level <= 8; ++level) {
      const std::string n = std::to_string(level);
      dir.Write("KALDREON.LV" + n, "1\r\nLEVEL " + n + "\r\n1\r\nCLEARED " + n + "\r\n" +
                                       (level == 1 ? "1\r\n0\r\n" : longSchedule));
    }
    const auto bmp = art::OneBitBmp(300, 90, [](int x, int y) {
      const int tx = x % 30, ty = y % 30;
      return !(tx > 8 && tx < 21 && ty > 8 && ty < 21);
    });
    dir.Write("kaldreon.spr", std::string(bmp.begin(), bmp.end()));
    dir.Write("KALDREON.TXT", "How to play\r\n");
    std::string table;
    for (int i = 0; i < 10; ++i) table += "Nobody\r\n1\r\n";
    dir.Write("KALDREON.SCO", table);
  }

  // The program run with the script and the player's acts; the machine time it ended at (ms).
  MachineOptions Options() {
    MachineOptions options;
    options.dataDir = dir.path();
    options.seed = 5;
    options.out = &out;
    options.err = &err;
    return options;
  }
  // record: a recording of the run is made there.
  int Run(const std::string& script, bool guardOn, const std::vector<Act>& acts,
          const std::filesystem::path& record = {}) {
    PlayerMachine machine(Options(), guardOn, acts);
    machine.LoadInputScript(script + "at 40000 end\n");
    if (!record.empty()) {
      EXPECT_TRUE(machine.StartRecording(record, "esc guard test"));
    }
    RunProgram(machine);
    frames = machine.FrameCount();
    seen = machine.seen;
    return int(machine.NowUs() / 1000);
  }

  test::TempDir dir;
  std::ostringstream out, err;
  std::vector<Seen> seen;
  uint64_t frames = 0;
};

// Space taps through the intro and the title into level 1's opening page (from 1.5 s), which then
// waits; level 1 is played from a tap at 2 s, its closing page and level 2's opening page are
// passed at 3 and 3.5 s, and level 2 is played from there on.
const std::string kToTheFirstPage = "at 1000 key Space tap\nat 1500 key Space tap\n";
const std::string kToLevelTwo =
    kToTheFirstPage + "at 2000 key Space tap\nat 3000 key Space tap\nat 3500 key Space tap\n";
// Level 2 given up by the script's Esc, the game over passed: the name prompt from 6.5 s.
const std::string kToTheNamePrompt = kToLevelTwo + "at 5000 key Esc tap\nat 6500 key Space tap\n";

// The player's Esc taps (down, and up 50 ms later) at these times.
std::vector<Act> Taps(std::vector<int> at) {
  std::vector<Act> acts;
  for (const int t : at) {
    acts.push_back({t, Act::KeyDown});
    acts.push_back({t + 50, Act::KeyUp});
  }
  return acts;
}

std::vector<Act> With(std::vector<Act> acts, std::vector<int> looks) {
  for (const int t : looks) acts.push_back({t, Act::Look});
  std::stable_sort(acts.begin(), acts.end(), [](const Act& a, const Act& b) { return a.ms < b.ms; });
  return acts;
}

struct Escs {
  bool guardOn;
  std::vector<int> at;
  bool acts;  // what Esc does happens
};
// One Esc with the guard on does nothing; a second within two seconds does what Esc does; with
// the guard off the first does; two seconds after the first, a second is a first again.
const std::vector<Escs> kEscs = {
    {true, {0}, false}, {true, {0, 600}, true}, {true, {0, 2100}, false}, {false, {0}, true}};

TEST_F(EscGuardRun, OnALevelsPage) {
  for (const Escs& c : kEscs) {
    SCOPED_TRACE(testing::Message() << "guard " << c.guardOn << ", Escs " << c.at.size() << " at "
                                    << c.at.back());
    std::vector<int> at;
    for (const int t : c.at) at.push_back(1700 + t);
    Run(kToTheFirstPage, c.guardOn, With(Taps(at), {1650, 4500}));
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].frames, 58u) << "the intro's frames, and the page shows";
    // Esc dismisses the page, and still held at the end of the first frame it ends the game.
    EXPECT_EQ(seen[1].frames, c.acts ? 59u : 58u) << "the page still shows when nothing happened";
  }
}

TEST_F(EscGuardRun, InPlay) {
  for (const Escs& c : kEscs) {
    SCOPED_TRACE(testing::Message() << "guard " << c.guardOn << ", Escs " << c.at.size() << " at "
                                    << c.at.back());
    std::vector<int> at;
    for (const int t : c.at) at.push_back(5000 + t);
    Run(kToLevelTwo, c.guardOn, With(Taps(at), {4900, 7500, 8500}));
    ASSERT_EQ(seen.size(), 3u);
    const uint64_t later = seen[2].frames - seen[1].frames;
    if (c.acts) {
      EXPECT_EQ(later, 0u) << "the game was given up";
    } else {
      EXPECT_EQ(later, 60u) << "the level plays on";
    }
  }
}

TEST_F(EscGuardRun, AtTheNamePrompt) {
  const std::string table = dir.Read("KALDREON.SCO");
  for (const Escs& c : kEscs) {
    SCOPED_TRACE(testing::Message() << "guard " << c.guardOn << ", Escs " << c.at.size() << " at "
                                    << c.at.back());
    out.str("");
    std::vector<int> at;
    for (const int t : c.at) at.push_back(7500 + t);
    const int ended = Run(kToTheNamePrompt, c.guardOn, With(Taps(at), {7000}));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(seen[0].frames, 0u);
    if (c.acts) {
      EXPECT_GE(ended, at.back());
      EXPECT_LT(ended, at.back() + 500) << "Esc at the name prompt quits";
      EXPECT_NE(out.str().find("So long"), std::string::npos);
    } else {
      EXPECT_EQ(ended, 40000) << "the prompt still waits";
    }
    EXPECT_EQ(dir.Read("KALDREON.SCO"), table) << "nothing was saved";
  }
}

TEST_F(EscGuardRun, OnTheTitle) {
  for (const Escs& c : kEscs) {
    SCOPED_TRACE(testing::Message() << "guard " << c.guardOn << ", Escs " << c.at.size() << " at "
                                    << c.at.back());
    out.str("");
    std::vector<int> at;
    for (const int t : c.at) at.push_back(2000 + t);
    const int ended = Run("at 1000 key Space tap\n", c.guardOn, Taps(at));
    if (c.acts) {
      EXPECT_GE(ended, at.back());
      EXPECT_LT(ended, at.back() + 500) << "Esc on the title quits";
      EXPECT_NE(out.str().find("So long"), std::string::npos);
    } else {
      EXPECT_EQ(ended, 40000) << "the title still waits";
    }
  }
}

// The note names what a second Esc does: it gives up in play and on a page, and quits where the
// program reads characters (the title, the name prompt); it goes after two seconds.
TEST_F(EscGuardRun, TheNoteSaysWhatASecondEscDoes) {
  Run(kToTheNamePrompt, true, With(Taps({1200, 4000, 7500}), {1300, 3300, 4100, 6100, 7600, 9600}));
  ASSERT_EQ(seen.size(), 6u);
  const char* notes[] = {"Esc again quits", "", "Esc again gives up", "", "Esc again quits", ""};
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].note, notes[i]) << i;
}

// A held Esc's repeats are no second press, and its release never reaches the PC alone; the Esc a
// pad holds is guarded as a key is; the script's Esc is the PC's at once.
TEST_F(EscGuardRun, RepeatsPadsAndScripts) {
  std::vector<Act> held = {{5000, Act::KeyDown}};
  for (int t = 5500; t < 6500; t += 33) held.push_back({t, Act::KeyRepeat});
  held.push_back({6500, Act::KeyUp});
  const struct {
    const char* what;
    std::string script;
    std::vector<Act> acts;
    bool givenUp;
  } cases[] = {
      {"held with repeats", kToLevelTwo, held, false},
      {"repeats of an Esc held since the menu",
       kToLevelTwo,
       {{5000, Act::KeyRepeat}, {5200, Act::KeyRepeat}, {5400, Act::KeyUp}},
       false},
      {"a pad's Esc", kToLevelTwo, {{5000, Act::PadDown}, {5050, Act::PadUp}}, false},
      {"a pad's Esc twice",
       kToLevelTwo,
       {{5000, Act::PadDown}, {5050, Act::PadUp}, {5400, Act::PadDown}, {5450, Act::PadUp}},
       true},
      {"a key's, then a pad's",
       kToLevelTwo,
       {{5000, Act::KeyDown}, {5050, Act::KeyUp}, {5400, Act::PadDown}, {5450, Act::PadUp}},
       true},
      {"the script's", kToLevelTwo + "at 5000 key Esc tap\n", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.script, true, With(c.acts, {7500, 8500}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].frames - seen[0].frames, c.givenUp ? 0u : 60u);
  }
}

// A recording keeps what reached the PC: an Esc held back is not in it, the Escs that gave up are,
// and the replay (no guard, no player) is the same run to its last frame.
TEST_F(EscGuardRun, ARecordingKeepsWhatReachedThePc) {
  const auto file = dir.path() / "game.rec";
  const int ended = Run(kToLevelTwo, true, Taps({5000, 8000, 8400}), file);
  const uint64_t recorded = frames;
  EXPECT_GT(recorded, 79u + 2 * 60) << "level 2 played on past the first Esc";
  HeadlessMachine replay(Options());
  replay.LoadReplay(ReadReplayFile(file, "esc guard test"));
  RunProgram(replay);
  EXPECT_FALSE(replay.ReplayDiverged());
  EXPECT_EQ(replay.FrameCount(), recorded);
  EXPECT_EQ(int(replay.NowUs() / 1000), ended);
}

// A pad's south is Space: pressed on the game-over page it passes the page, and nothing of it
// reaches the name prompt, however short or long it is held; the name is what the keyboard then
// types.
TEST_F(EscGuardRun, APadsSouthPassesTheGameOverPageAndTypesNothing) {
  const std::string table = dir.Read("KALDREON.SCO");
  const struct { int down, held; } kSouths[] = {{6100, 10}, {6100, 80}, {6500, 80}, {6500, 1500}};
  for (const auto& c : kSouths) {
    SCOPED_TRACE(testing::Message() << "south at " << c.down << " for " << c.held << " ms");
    dir.Write("KALDREON.SCO", table);
    Run(kToLevelTwo + "at 5000 key Esc tap\n", false,
        {{c.down, Act::PadDown, HostKey::Space},
         {c.down + c.held, Act::PadUp, HostKey::Space},
         {9000, Act::KeyDown, HostKey::A},
         {9050, Act::KeyUp, HostKey::A},
         {9500, Act::KeyDown, HostKey::Enter},
         {9550, Act::KeyUp, HostKey::Enter}});
    const std::string first = dir.Read("KALDREON.SCO").substr(0, 2);
    EXPECT_EQ(first, "A ") << "the page passed, and only the A typed";
  }
}

}  // namespace
}  // namespace kal
