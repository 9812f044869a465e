// Input scripts on the headless machine: the format's errors, actions on the machine clock, the
// run's end, and a scripted run repeated byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/exit_status.h"
#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

TEST(InputScript, ALineThatDoesNotParseIsNamed) {
  const struct {
    const char* script;
    int line;
    const char* message;
  } cases[] = {
      {"key A tap\n", 1, "a line starts with 'at MS' or '+MS'"},
      {"# comment\n\nat 10 key A tap\nat x key A tap\n", 4, "at needs a time in milliseconds"},
      {"at -5 key A tap\n", 1, "at needs a time in milliseconds"},
      {"at 100 end\nat 50 end\n", 2, "time 50 is before the previous line's 100"},
      {"+x end\n", 1, "+MS needs a time in milliseconds"},
      {"at 10\n", 1, "a time needs an action after it"},
      {"at 10 jump\n", 1, "unknown action 'jump'"},
      {"at 10 key Escape tap\n", 1, "unknown key 'Escape'"},
      {"at 10 key A\n", 1, "key A needs down, up or tap"},
      {"at 10 key A press\n", 1, "key A needs down, up or tap"},
      {"at 10 key\n", 1, "key needs a key name"},
      {"at 10 type\n", 1, "type needs a text"},
      {"at 10 type a-b\n", 1, "cannot type '-': only letters, digits and spaces"},
      {"at 10 mouse move 5\n", 1, "mouse move needs two whole numbers DX DY"},
      {"at 10 mouse move 5 x\n", 1, "mouse move needs two whole numbers DX DY"},
      {"at 10 mouse middle down\n", 1, "mouse needs move, left or right"},
      {"at 10 mouse left click\n", 1, "mouse left needs down or up"},
      {"at 10 shot\n", 1, "shot needs a file name"},
      {"at 10 shot .bashrc\n", 1, "shot needs a file name ending in .png"},
      {"at 10 shot KALDREON.SCO\n", 1, "shot needs a file name ending in .png"},
      {"at 10 shot ../up.png\n", 1,
       "shot needs a bare file name, without a directory (it is written in the current directory)"},
      {"at 10 shot /tmp/x.png\n", 1,
       "shot needs a bare file name, without a directory (it is written in the current directory)"},
      {"at 10 shot ..\\..\\OTHER\\x.png\n", 1,
       "shot needs a bare file name, without a directory (it is written in the current directory)"},
      {"at 10 end now\n", 1, "unexpected 'now' at the end of the line"},
      {"at 10 key A tap twice\n", 1, "unexpected 'twice' at the end of the line"},
      // No time past 24 hours of machine time: none that wraps, none that idles for years.
      {"at 10 end\nat 86400001 end\n", 2, "time 86400001 is past the limit of 24 hours (86400000 ms)"},
      {"at 18446744073709552 end\n", 1, "time 18446744073709552 is past the limit of 24 hours (86400000 ms)"},
      {"at 100000000000 end\n", 1, "time 100000000000 is past the limit of 24 hours (86400000 ms)"},
      {"at 5 end\n+18446744073709551615 end\n", 2,
       "time 5 +18446744073709551615 is past the limit of 24 hours (86400000 ms)"},
      {"at 86400000 end\n+1 end\n", 2, "time 86400000 +1 is past the limit of 24 hours (86400000 ms)"},
      {"at 86399990 key A tap\n", 1, "time 86400040 is past the limit of 24 hours (86400000 ms)"},
      {"at 86399960 type ab\n", 1, "time 86400010 is past the limit of 24 hours (86400000 ms)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    HeadlessMachine m;
    try {
      m.LoadInputScript(c.script);
      // Reached only when the load did not throw; without it a script wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.message, c.message);
    }
  }
  HeadlessMachine m;
  // The accepted forms beside the refused ones: indented lines, a comment after an action, signed
  // mouse distances and a time equal to the line before it.
  EXPECT_NO_THROW(
      m.LoadInputScript("# every action once\n"
                        "at 0 key Esc down   # a comment after an action\n"
                        "+10 key Esc up\n"
                        "  +0 key kp7 tap\n"
                        "at 100 type Hello World 42\n"
                        "+5 mouse move -3 +4\n"
                        "+5 mouse left down\n"
                        "+5 mouse right up\n"
                        "+5 shot out.png\n"
                        "+5 close\n"
                        "+5 end\n"));
}

// Keys typed by the script, with the machine time each was read at.
struct Typed {
  // The two run in parallel: ms[i] is the time, cut to whole milliseconds, at which chars[i] was
  // read.
  std::string chars;
  std::vector<uint64_t> ms;
};
// ReadNextKey lets the machine clock run until a key comes, so the time taken right after it is
// the key's arrival. A script with fewer than n keys ends in the machine's own ProgramStop, which
// passes through here to the caller.
Typed ReadTyped(HeadlessMachine& m, std::size_t n) {
  Typed t;
  while (t.chars.size() < n) {
    t.chars += static_cast<char>(m.ReadNextKey());
    t.ms.push_back(m.NowUs() / 1000);
  }
  return t;
}

TEST(InputScript, ActionsFireAsTheClockReachesThem) {
  HeadlessMachine m;
  m.LoadInputScript(
      "at 100 key A tap\n"
      "+350 type Hi 2\n"    // at 450: H with shift, then i, space, 2, 50 ms apart
      "at 560 key B tap\n"  // between the typed keys, in time order
      "+100 key C tap\n");  // 100 ms after B's line
  const Typed t = ReadTyped(m, 7);
  EXPECT_EQ(t.chars, "aHi b2c") << "B lower-case: the shift of H was let go long before";
  // The text starts at 100 + 350 = 450 and its characters come at 450, 500, 550 and 600, with B
  // between them at 560. C comes at 560 + 100 = 660, because +MS counts from the time of the line
  // before, not from the last character typed.
  EXPECT_EQ(t.ms, (std::vector<uint64_t>{100, 450, 500, 550, 560, 600, 660}));

  // Function 0 resets the driver and puts the pointer in the middle of the screen, at 320, 100.
  // The later positions follow from that: 320 + 10 = 330 and 100 - 20 = 80.
  RegisterBlock r;
  r.ax = 0;
  m.SoftwareInterrupt(kMouseVector, r);
  // This script is loaded with the clock already past 660 ms. Its times are those of the machine
  // clock, not counted from the load, so the move is due 50 ms after the loop below reaches 950.
  m.LoadInputScript("at 1000 mouse move 10 -20\n+0 mouse right down\n");
  while (m.NowUs() < 950000) m.DelayMs(1);
  r.ax = 3;
  m.SoftwareInterrupt(kMouseVector, r);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.bx, 0) << "not yet at 950 ms";
  m.DelayMs(50);
  r.ax = 3;
  m.SoftwareInterrupt(kMouseVector, r);
  EXPECT_EQ(r.cx, 330);
  EXPECT_EQ(r.dx, 80);
  EXPECT_EQ(r.bx, 2);
}

// Each KeyWaiting costs a little machine time, which is what carries the clock to the script's
// next action. The loop has no other way out than ProgramStop, and stoppedMs is set only there.
int StopCode(HeadlessMachine& m, uint64_t& stoppedMs) {
  try {
    for (;;) m.KeyWaiting();
  } catch (const ProgramStop& s) {
    stoppedMs = m.NowUs() / 1000;
    return s.code;
  }
}

TEST(InputScript, TheRunEndsAtEndOr60SecondsAfterTheLastAction) {
  {
    HeadlessMachine m;
    m.LoadInputScript("at 250 end\n");
    uint64_t ms = 0;
    EXPECT_EQ(StopCode(m, ms), 0);
    EXPECT_EQ(ms, 250u);
  }
  {
    std::ostringstream err;
    HeadlessMachine m(MachineOptions{.err = &err});
    m.LoadInputScript("at 1000 key A tap\n");  // the tap's release at 1050 is the last action
    uint64_t ms = 0;
    EXPECT_EQ(StopCode(m, ms), kExitTimedOut);
    // 1000 for the press, 50 until the release, then 60000 of waiting.
    EXPECT_EQ(ms, 61050u);
    EXPECT_EQ(err.str(), "kaldreon: stopped 60 s of machine time after the script's last action\n");
  }
  {
    HeadlessMachine m;  // waiting in ReadNextKey, which sleeps between ticks, ends on time too
    m.LoadInputScript("");
    try {
      m.ReadNextKey();
      FAIL();
    } catch (const ProgramStop& s) {
      EXPECT_EQ(s.code, kExitTimedOut);
      // Compared to the microsecond: 60 s is about 1092.4 timer ticks, so the limit falls between
      // two ticks and the sleep has to end there instead of running on to the next tick. With no
      // action in the script, the 60 s count from zero.
      EXPECT_EQ(m.NowUs(), 60000000u);
    }
  }
}

// ExitProgram surfaces as a ProgramStop with code 0 from the machine call during which the handler
// ran, so the callers below catch it like any other stop.
void Farewell(void* m) {
  static_cast<Machine*>(m)->ConsoleWriteLine("bye");
  static_cast<Machine*>(m)->ExitProgram(0);
}

TEST(InputScript, CloseAndSignalsReachTheGamesCloseHandler) {
  std::ostringstream out;
  HeadlessMachine m(MachineOptions{.out = &out});
  m.SetCloseHandler(Handler{Farewell, &m});
  m.LoadInputScript("at 300 close\n");
  uint64_t ms = 0;
  EXPECT_EQ(StopCode(m, ms), 0);
  EXPECT_EQ(ms, 300u);
  EXPECT_EQ(out.str(), "bye\n");

  std::atomic<bool> signalled{false};
  HeadlessMachine s(MachineOptions{.out = &out, .closeRequest = &signalled});
  s.SetCloseHandler(Handler{Farewell, &s});
  s.DelayMs(10);
  // Setting the flag runs nothing by itself; the close handler runs inside the next machine call,
  // here KeyWaiting.
  signalled = true;
  try {
    s.KeyWaiting();
    FAIL();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.code, 0);
  }
  EXPECT_EQ(out.str(), "bye\nbye\n");
}

// A small program of our own, driven by a script: it draws where the mouse is, clicks on keys, plays
// random tones from the timer tick and writes a screenshot. Two runs with one seed must agree.
struct Toy {
  HeadlessMachine& m;
  std::string bytes;
  // Reads the key byte from port 0x60, then sends end of interrupt (0x20 to port 0x20), as a PC
  // keyboard handler must before further interrupts are delivered. The click adds a tone and a
  // silence to the speaker log.
  static void Key(void* ctx) {
    auto& t = *static_cast<Toy*>(ctx);
    t.bytes += std::to_string(t.m.PortIn(0x60)) + ",";
    t.m.PortOut(0x20, 0x20);
    t.m.SpeakerTone(1000);
    t.m.SpeakerOff();
  }
  // Tones run from 100 to 2099 Hz. Each tick draws a random number, so a different seed or a
  // shifted tick shows in the speaker log.
  static void Tick(void* ctx) {
    auto& t = *static_cast<Toy*>(ctx);
    t.m.SpeakerTone(static_cast<uint16_t>(100 + t.m.RandomBelow(2000)));
  }
};

struct RunResult {
  std::string bytes, png, wav;
  std::vector<std::pair<uint64_t, uint16_t>> speaker;
  int code = -1;
};

RunResult RunToy(const test::TempDir& dir, const std::string& tag) {
  RunResult result;
  const auto png = dir.path() / (tag + ".png");
  const auto wav = dir.path() / (tag + ".wav");
  // A shot takes a bare file name and lands in the current directory, so the run has to take place
  // inside dir.
  const test::WorkingDirectory here(dir.path());
  {
    HeadlessMachine m(MachineOptions{.seed = 1234, .wavPath = wav});
    // The lines fall at 100, 300, 400, 450, 750 and 950 ms. The button goes down while "Ab1" is
    // still being typed, and the shot at 750 shows the pointer's path and the filled corner.
    m.LoadInputScript(
        "at 100 key Space tap\n+200 mouse move 30 -20\n+100 type Ab1\n+50 mouse left down\n+300 shot " +
        png.filename().string() + "\n+200 end\n");
    Toy toy{m, {}};
    // Seeded before the tick handler is set, since that handler draws random numbers.
    m.SeedRandom();
    m.SetVector(kKeyboardVector, Handler{Toy::Key, &toy});
    m.SetVector(kTickVector, Handler{Toy::Tick, &toy});
    m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
    RegisterBlock r;
    r.ax = 0;
    m.SoftwareInterrupt(kMouseVector, r);
    try {
      // Only the end action's ProgramStop leaves this loop; EndFrame moves the clock on to it.
      for (;;) {
        r.ax = 3;
        m.SoftwareInterrupt(kMouseVector, r);
        m.gfx().PlotPixel(r.cx, r.dx, 1);
        if (r.bx & 1) m.gfx().FillRectangle(0, 0, 20, 20);
        m.EndFrame();
      }
    } catch (const ProgramStop& s) {
      result.code = s.code;
    }
    result.bytes = toy.bytes;
    // Copied while the machine still exists; the files are read after the block, once it has been
    // destroyed.
    for (const SpeakerChange& c : m.SpeakerLog()) result.speaker.emplace_back(c.timeUs, c.divisor);
  }
  result.png = dir.Read(tag + ".png");
  result.wav = dir.Read(tag + ".wav");
  return result;
}

TEST(InputScript, AScriptedRunWithOneSeedRepeatsByteForByte) {
  test::TempDir dir;
  const RunResult a = RunToy(dir, "a"), b = RunToy(dir, "b");
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_FALSE(a.bytes.empty());
  EXPECT_EQ(a.speaker, b.speaker);
  // 950 ms holds only 17 ticks with one tone each, so more than 20 changes means that the key
  // clicks were logged as well. Like the other size checks, it keeps two empty runs from passing
  // as equal.
  EXPECT_GT(a.speaker.size(), 20u);
  ASSERT_GT(a.png.size(), 8u);
  EXPECT_EQ(a.png.substr(1, 3), "PNG");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents.
  EXPECT_TRUE(a.png == b.png);
  ASSERT_GT(a.wav.size(), 44u);
  EXPECT_TRUE(a.wav == b.wav);
  // The run stopped at 950 ms (each "+MS" counts from the previous line's time): 45600 samples
  // of 16 bits after the 44-byte header.
  EXPECT_EQ(a.wav.size(), 44u + 2u * 45600u);
}

}  // namespace
}  // namespace kal
