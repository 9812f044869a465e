// Recordings handed over by strangers, and the ways a run is stopped from outside, tried on the
// program as a player runs it: a real recording made here, edited as an attacker would (the
// check line recomputed, so that only the reader's own rules stand between the file and the
// machine), must end with status 65 and its line, and leave nothing on the disk; signals, a closed
// standard output and a stop at the very start end the run as any stop does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/record/replay.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

constexpr std::string_view kFarewell = "So long and thanx for fightin' this fish.\n\n";

using test::ProgramRun;
using test::Shell;

std::string Program() {
  return std::string(KALDREON_BINARY_DIR) + "/kaldreon";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    lines.push_back(text.substr(at, eol - at));
    at = eol == std::string::npos ? text.size() : eol + 1;
  }
  return lines;
}

// The lines with a check line of their own, as an attacker would recompute it.
std::string Checked(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    if (!l.starts_with("check ")) text += l + "\n";
  char check[32];
  std::snprintf(check, sizeof check, "check %08x\n", Crc32(0, text));
  return text + check;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const char c : bytes) {
    s += kDigits[static_cast<uint8_t>(c) >> 4];
    s += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return s;
}

// A copy of the shipped content with an empty table, a run recorded on it, and a working
// directory and TMPDIR of the runs' own, which must stay empty.
class Recordings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(Program())) GTEST_SKIP() << "the program is not built";
    const std::filesystem::path shipped = std::filesystem::path(KALDREON_SOURCE_DIR) / "data";
    if (!std::filesystem::exists(shipped / "KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
    for (const char* d : {"data", "work", "tmp", "config"})
      std::filesystem::create_directories(dir.path() / d);
    for (const auto& e : std::filesystem::directory_iterator(shipped))
      std::filesystem::copy_file(e.path(), dir.path() / "data" / e.path().filename());
    std::string table;
    for (int i = 0; i < 10; ++i) table += std::string(30, ' ') + "     1\r\n0\r\n";
    dir.Write("data/KALDREON.SCO", table);
    dir.Write("quit.txt", "at 3000 key Space tap\n+2000 key Esc tap\n");
    const ProgramRun made =
        Run("--headless --seed 3 --script " + Path("quit.txt") + " --record " + Path("good.rec"));
    ASSERT_EQ(made.code, 0) << made.output;
    good = Lines(dir.Read("good.rec"));
    ASSERT_GT(good.size(), 6u);
  }
  std::string Path(std::string_view name) const { return (dir.path() / std::string(name)).string(); }
  // The program on the copied content, in the work directory, with its own TMPDIR.
  ProgramRun Run(const std::string& args, const std::string& before = "") const {
    return Shell("cd " + Path("work") + " && " + before + "env TMPDIR=" + Path("tmp") + " XDG_CONFIG_HOME=" +
                 Path("config") + " " + Program() + " --data " + Path("data") + " " + args);
  }
  ProgramRun Replay(const std::string& text) const {
    dir.Write("bad.rec", text);
    return Run("--headless --replay " + Path("bad.rec"));
  }
  // The recording with `record` put in before its end record, at the end's time: its line number
  // is the end's.
  std::string WithBeforeEnd(const std::string& record, std::size_t* number = nullptr) const {
    std::vector<std::string> lines = good;
    const std::size_t end = LineOf(" end ");
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end),
                 lines[end].substr(0, lines[end].find(' ')) + " " + record);
    if (number) *number = end + 1;
    return Checked(lines);
  }
  std::size_t LineOf(std::string_view kind) const {
    for (std::size_t i = 0; i < good.size(); ++i)
      if (good[i].find(kind) != std::string::npos) return i;
    return good.size();
  }
  bool Empty(std::string_view sub) const { return std::filesystem::is_empty(dir.path() / std::string(sub)); }
  test::TempDir dir;
  std::vector<std::string> good;
};

TEST_F(Recordings, TheRecordingReplaysAndLeavesNothingBehind) {
  const ProgramRun r = Run("--headless --replay " + Path("good.rec"));
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, kFarewell);
  EXPECT_TRUE(Empty("tmp")) << "no directory of the replay's own";
  EXPECT_TRUE(Empty("work"));
}

TEST_F(Recordings, AFileRecordNamingAnythingButTheTableIsDamage) {
  const std::string outside = Path("ABSOLUTE-WRITTEN");
  const struct {
    std::string name;
    const char* says;
  } cases[] = {
      {outside, "no file of the game directory"},
      {"../DOTDOT-WRITTEN", "no file of the game directory"},
      {"..", "no file of the game directory"},
      {"sub/KALDREON.SCO", "no file of the game directory"},
      {"sub\\KALDREON.SCO", "no file of the game directory"},
      {"C:KALDREON.SCO", "no file of the game directory"},
      {"CON", "no file of the game directory"},
      {"nul.sco", "no file of the game directory"},
      {"COM1.TXT", "no file of the game directory"},
      {"KALDREON.SCORE", "no file of the game directory"},
      {"KALDREON.DAT", "which the game never reads from the recording"},
      {"kaldreon.sco", "a second file record for kaldreon.sco"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t line = 0;
    const ProgramRun r = Replay(WithBeforeEnd("file " + c.name + " " + Hex("OURS\r\n"), &line));
    EXPECT_EQ(r.code, 65) << r.output;
    EXPECT_NE(r.output.find("line " + std::to_string(line) + ": "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line";
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DOTDOT-WRITTEN"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tmp" / "DOTDOT-WRITTEN"));
  EXPECT_TRUE(Empty("tmp"));
  EXPECT_TRUE(Empty("work"));
}

// Each is refused cheaply, before the machine starts or where the replay shows the fault.
TEST_F(Recordings, AHostileRecordingEndsWithStatus65) {
  std::vector<std::string> noTable = good, badFrame = good, badEnd = good, farEnd = good, lastEnd = good;
  noTable.erase(noTable.begin() + static_cast<std::ptrdiff_t>(LineOf(" file ")));
  std::string& frame = badFrame[LineOf(" frame 60 ")];
  frame.back() = frame.back() == '0' ? '1' : '0';
  const std::size_t end = LineOf(" end ");
  badEnd[end] = badEnd[end].substr(0, badEnd[end].find(" end ")) + " end 77 game";
  farEnd[end] = "86400000001 end 0 machine";
  lastEnd[end] = "18446744073709551615 end 0 game";
  std::string many = good[0] + "\n" + good[1] + "\n" + good[2] + "\n";
  for (std::size_t i = 0; i <= kReplayMaxRecords; ++i) many += "1 close\n";
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"no table record", Checked(noTable), "carries no KALDREON.SCO"},
      {"a picture that differs", Checked(badFrame), "leaves the recorded game at frame 60"},
      {"an end status no run ends with", Checked(badEnd), "an end with a status no run ends with"},
      {"an end past 24 hours", Checked(farEnd), "past 24 hours"},
      {"an end at the 64-bit limit", Checked(lastEnd), "past 24 hours"},
      {"too many records", Checked(Lines(many)), "more than 2000000 records"},
      {"a carried file too large",
       WithBeforeEnd("file KALDREON.SCO " + std::string(2 * kReplayMaxFileBytes + 2, '0')), "a file record"},
      {"a file too large", std::string(kReplayMaxBytes + 1, '\n'), "larger than the 32768 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun r = Replay(c.text);
    EXPECT_EQ(r.code, 65) << r.output.substr(0, 300);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output.substr(0, 300);
  }
  // A recording read whole past what memory allows is refused the same way, not aborted. (The
  // address sanitizer's shadow memory cannot live under a limit of address space.)
#if !defined(__SANITIZE_ADDRESS__)
  std::string heavy = good[0] + "\n" + good[1] + "\n" + good[2] + "\n";
  for (std::size_t i = 0; i < kReplayMaxRecords - 10; ++i) heavy += "1 close\n";
  dir.Write("heavy.rec", Checked(Lines(heavy + "2 end 0 machine\n")));
  const ProgramRun starved = Run("--headless --replay " + Path("heavy.rec"), "ulimit -v 200000; ");
  EXPECT_EQ(starved.code, 65) << starved.output.substr(0, 300);
  EXPECT_NE(starved.output.find("does not fit in memory"), std::string::npos)
      << starved.output.substr(0, 300);
#endif
  EXPECT_TRUE(Empty("tmp"));
}

TEST_F(Recordings, AFifoIsNeverWaitedOn) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const std::string fifo = Path("fifo");
  const struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--headless --replay " + fifo, 65, "not a regular file"},
      {"--headless --script " + fifo, 64, "not a regular file"},
      {"--headless --script " + Path("quit.txt") + " --record " + fifo, 73, "--record"},
      {"--headless --script " + Path("quit.txt") + " --record " + Path("work"), 73, "--record"},
      {"--headless --seed 3 --script " + Path("quit.txt") + " --config " + fifo, 0, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = Run(c.args, "timeout -s KILL 10 ");
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

TEST_F(Recordings, ARecordingThatCannotBeWrittenWholeIsNotLeft) {
  // Past a file-size limit of 1 KB the recording's end cannot be written.
  const ProgramRun r = Run(
      "--headless --seed 3 --script " + Path("quit.txt") + " --record " + Path("cut.rec"), "ulimit -f 1; ");
  EXPECT_EQ(r.code, 73) << r.output;
  EXPECT_NE(r.output.find("recording could not be written whole"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cut.rec"));
}

// The table behind a link carries only what the game read of it: its twenty lines, not the rest
// of the private file the link points to.
TEST_F(Recordings, ARecordingCarriesOnlyTheBytesTheGameRead) {
  std::string privateFile = dir.Read("data/KALDREON.SCO") + "PRIVATE-PART\r\n" + std::string(5000, 'p');
  dir.Write("private.txt", privateFile);
  std::filesystem::remove(dir.path() / "data" / "KALDREON.SCO");
  std::filesystem::create_symlink(dir.path() / "private.txt", dir.path() / "data" / "KALDREON.SCO");
  const ProgramRun r =
      Run("--headless --seed 3 --script " + Path("quit.txt") + " --record " + Path("link.rec"));
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string recording = dir.Read("link.rec");
  EXPECT_EQ(recording.find(Hex("PRIVATE-PART")), std::string::npos);
  EXPECT_NE(recording.find(Hex(dir.Read("data/KALDREON.SCO").substr(0, 400))), std::string::npos);
  EXPECT_EQ(Run("--headless --replay " + Path("link.rec")).code, 0) << "and it still replays";
}

// One game at a time on a table: a second window says so and ends with a status of its own; the
// first plays on and quits as usual.
TEST_F(Recordings, ASecondWindowOnOneTableSaysSoWithStatus75) {
  const std::string window = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  const ProgramRun r = Shell("(cd " + Path("work") + " && export XDG_CONFIG_HOME=" + Path("config") + "; " +
                             window + Program() + " --data " + Path("data") + " >" + Path("first.out") +
                             " & first=$!; sleep 1.5; " + window + Program() + " --data " + Path("data") +
                             "; echo \"second $?\"; kill -TERM $first; wait $first; echo \"first $?\")");
  EXPECT_NE(r.output.find("another game is running on this score table"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("second 75\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("first 0\n"), std::string::npos) << r.output;
  EXPECT_EQ(dir.Read("first.out"), kFarewell);
}

// A scripted run on a table a window holds waits its turn, but not without a word and not without
// end: it says so, and goes on once the window has gone.
TEST_F(Recordings, AHeadlessRunOnATableAWindowHoldsSaysItWaitsThenPlays) {
  const std::string window = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  dir.Write("end.txt", "at 500 end\n");
  const ProgramRun r =
      Shell("(cd " + Path("work") + " && export XDG_CONFIG_HOME=" + Path("config") + "; " + window +
            Program() + " --data " + Path("data") + " >/dev/null & first=$!; sleep 1.5; " +
            "(sleep 7; kill -TERM $first) & " + Program() + " --headless --data " + Path("data") +
            " --script " + Path("end.txt") + "; echo \"headless $?\"; wait $first)");
  EXPECT_NE(
      r.output.find("another game is running on this score table; waiting up to 55 s more for it to end\n"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("headless 0\n"), std::string::npos) << r.output;
}

// A stop already due at the first machine call, signals, and a standard output nobody reads.
TEST_F(Recordings, EveryStopEndsTheRunAsAnyStopDoes) {
  dir.Write("end0.txt", "at 0 end\n");
  dir.Write("close0.txt", "at 0 close\n");
  const ProgramRun end0 = Run("--headless --script " + Path("end0.txt"));
  EXPECT_EQ(end0.code, 0) << end0.output;
  EXPECT_EQ(end0.output, "");
  const ProgramRun close0 = Run("--headless --script " + Path("close0.txt"));
  EXPECT_EQ(close0.code, 0) << close0.output;
  EXPECT_EQ(close0.output, kFarewell);
  // In the game's pause (P), which waits for a key: the close is taken all the same.
  dir.Write("paused.txt",
            "at 300 key Space tap\n+700 key Space tap\n+700 key Space tap\n+1500 key P tap\n"
            "+3000 close\n");
  const ProgramRun paused = Run("--headless --seed 3 --script " + Path("paused.txt"));
  EXPECT_EQ(paused.code, 0) << paused.output;
  EXPECT_EQ(paused.output, kFarewell);

  // A day of title screen: only the signal ends it.
  dir.Write("long.txt", "at 86400000 end\n");
  for (const char* sig : {"TERM", "INT", "HUP", "QUIT"}) {
    SCOPED_TRACE(sig);
    const ProgramRun r = Shell("cd " + Path("work") + " && XDG_CONFIG_HOME=" + Path("config") + " " +
                               Program() + " --data " + Path("data") + " --headless --script " +
                               Path("long.txt") + " & pid=$!; sleep 0.3; kill -" + sig + " $pid; wait $pid");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, kFarewell);
  }

  // The farewell goes nowhere; the recording and the WAV are finished all the same.
  const ProgramRun piped = Shell("cd " + Path("work") + " && (XDG_CONFIG_HOME=" + Path("config") + " " +
                                 Program() + " --data " + Path("data") + " --headless --seed 3 --script " +
                                 Path("quit.txt") + " --record " + Path("piped.rec") + " --wav " +
                                 Path("piped.wav") + "; echo $? >" + Path("status") + ") | head -c0");
  EXPECT_EQ(dir.Read("status"), "0\n") << piped.output;
  EXPECT_EQ(Run("--headless --replay " + Path("piped.rec")).code, 0);
  EXPECT_GT(dir.Read("piped.wav").size(), 44u + 48000u);
}

// A replay whose game goes on where the recorded one ended has left the recording: status 65 and
// its own word, not a script's deadline (the recording without the Esc that ended its game).
TEST_F(Recordings, AGameThatDoesNotEndWhereItsRecordingEndedIsStatus65) {
  std::vector<std::string> lines;
  for (const std::string& l : good)
    if (!l.ends_with(" key 01") && !l.ends_with(" key 81")) lines.push_back(l);
  ASSERT_LT(lines.size(), good.size()) << "the recording had its Esc";
  ASSERT_NE(good[LineOf(" end ")].find(" game"), std::string::npos) << "and the game ended itself";
  const ProgramRun r = Replay(Checked(lines));
  EXPECT_EQ(r.code, 65) << r.output;
  EXPECT_NE(r.output.find("ran a minute past the end of the recording"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("script"), std::string::npos) << r.output;
}

// A window session whose keys came while the game drew, after a frame's last call and before its
// end, at that call's machine time (the recording's first 11160 frames, on the content it was
// played on): replayed, each key is taken where the live run took it, to the end of the recording.
TEST(RecordedSession, KeysThatCameAtAFramesEndReplayWhereTheyCame) {
  if (!std::filesystem::exists(Program())) GTEST_SKIP() << "the program is not built";
  const std::filesystem::path at =
      std::filesystem::path(KALDREON_SOURCE_DIR) / "tests/shell/fixtures/frame_end_key";
  const ProgramRun r = Shell(Program() + " --headless --no-config --data " + (at / "data").string() +
                             " --replay " + (at / "frame-end-key.rec").string());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.find("leaves the recorded game"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kal
