// Recordings and replays on the headless machine: the file format and its refusals, and a small
// program of our own recorded from a script and played back without it: the same keys at the same
// machine times, the same sound, the same picture; the player's file as it was recorded, the
// content as it was recorded, and a replay that leaves the recorded run saying so.
#include "machine/record/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Tests recordings in two layers. The file tests write records and read them back, or build a
// recording's text line by line and check why the parser refuses it; they name this program,
// because a recording made by another is refused. The rest run a toy program that reads files,
// takes keys, draws and makes sound: first with a script while the machine records, then from the
// recording, comparing what the toy heard and what the machine logged. The fixture gives both runs
// one directory, so a test can change a file in between and see whether the replay minds.
constexpr std::string_view kGame = "kaldreon 9.9.9";

std::string Recording(const std::vector<std::string>& records, std::string_view game = kGame) {
  std::string text = std::string(kReplayFormat) + "\ngame " + std::string(game) + "\nmachine cga 60\n";
  for (const std::string& r : records) text += r + "\n";
  return text;
}

// The check line a recording of this text ends with.
std::string Checked(const std::string& text) {
  char check[32];
  // The CRC-32 of everything before this line, newlines included, as eight hex digits. A text with
  // a faulty record gets a right check this way, so it is the record that is refused.
  std::snprintf(check, sizeof check, "check %08x\n", Crc32(0, text));
  return text + check;
}

TEST(ReplayFile, RecordsComeBackAsTheyWereWritten) {
  test::TempDir dir;
  std::vector<ReplayRecord> written;
  auto add = [&](uint64_t t, ReplayRecord::Kind k) -> ReplayRecord& {
    ReplayRecord r;
    r.timeUs = t;
    r.kind = k;
    written.push_back(r);
    return written.back();
  };
  add(30, ReplayRecord::Kind::Seed).value = 18446744073709551615ull;
  ReplayRecord& read = add(2070, ReplayRecord::Kind::Read);
  read.name = "A.DAT";
  read.hash = 0xfeed;
  ReplayRecord& file = add(2800, ReplayRecord::Kind::File);
  file.name = "T.SCO";
  file.bytes = std::string("a\r\n\x1a\xff\0z", 7);
  add(300000, ReplayRecord::Kind::Key).byte = 0x39;
  ReplayRecord& late = add(300020, ReplayRecord::Kind::Key);
  late.byte = 0xcb;
  late.lagUs = 20;
  ReplayRecord& move = add(400000, ReplayRecord::Kind::Move);
  move.dx = -32768;
  move.dy = 32767;
  ReplayRecord& button = add(500000, ReplayRecord::Kind::Button);
  button.byte = 1;
  button.down = true;
  add(600000, ReplayRecord::Kind::Close);
  ReplayRecord& frame = add(1000000, ReplayRecord::Kind::Frame);
  frame.value = 60;
  frame.hash = 0x0123456789abcdefULL;
  add(1008333, ReplayRecord::Kind::Early).value = 60;
  {
    ReplayWriter w;
    ASSERT_TRUE(w.Open(dir.path() / "r.txt", kGame, true, 75));
    for (const ReplayRecord& r : written) w.Write(r);
    EXPECT_TRUE(w.Finish(1500000, 124, false));
  }
  const Replay back = ReadReplayFile(dir.path() / "r.txt", kGame);
  EXPECT_EQ(back.game, kGame);
  EXPECT_TRUE(back.hercules);
  EXPECT_EQ(back.fps, 75);
  ASSERT_EQ(back.records.size(), written.size() + 1);
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    const ReplayRecord &a = written[i], &b = back.records[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.timeUs, b.timeUs);
    EXPECT_EQ(a.lagUs, b.lagUs);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.down, b.down);
    EXPECT_EQ(a.dx, b.dx);
    EXPECT_EQ(a.dy, b.dy);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.bytes, b.bytes);
  }
  const ReplayRecord& end = back.records.back();
  EXPECT_EQ(end.kind, ReplayRecord::Kind::End);
  EXPECT_EQ(end.timeUs, 1500000u);
  EXPECT_EQ(end.value, 124u);
  EXPECT_FALSE(end.down) << "stopped by the machine";
}

TEST(ReplayFile, ADamagedOrForeignRecordingIsRefusedWithItsReason) {
  const std::string good = Recording({"10 seed 5", "300000 key 39", "300020-20 key b9", "900000 end 0 game"});
  const std::string goodFile = Checked(good);
  std::string flipped = goodFile;
  flipped[flipped.find("key 39") + 5] = '8';
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"another program", Checked(Recording({"1 end 0 game"}, "kaldreon 0.9.0")),
       "recorded by kaldreon 0.9.0"},
      {"not a recording", "at 300 key Space tap\n", "not a Kaldreon recording"},
      {"empty", "", "cut short before its machine line"},
      {"a changed byte", flipped, "damaged: its check does not match"},
      {"cut in a line", goodFile.substr(0, goodFile.size() - 3), "cut short in the middle of a line"},
      {"cut at a line's end", good, "no end and check lines"},
      {"time going back", Checked(Recording({"500 seed 1", "400 key 39", "900 end 0 game"})),
       "line 5: time 400"},
      {"an unknown record", Checked(Recording({"5 jump 3", "9 end 0 game"})),
       "line 4: unknown record 'jump'"},
      {"a record that does not read", Checked(Recording({"5 key 3g", "9 end 0 game"})), "a key record"},
      {"a button out of range", Checked(Recording({"5 button 3 down", "9 end 0 game"})), "a button record"},
      {"a lag on a seed", Checked(Recording({"5-2 seed 3", "9 end 0 game"})), "only input comes with a lag"},
      {"a lag on an early start", Checked(Recording({"5-2 early 3", "9 end 0 game"})), "only input comes"},
      {"an early start without its frame", Checked(Recording({"5 early", "9 end 0 game"})),
       "an early record"},
      {"a lag longer than the time", Checked(Recording({"5-9 key 39", "9 end 0 game"})), "machine time"},
      {"after the end", Checked(Recording({"9 end 0 game", "10 key 39"})), "a record after the end"},
      {"a bad machine line",
       Checked(std::string(kReplayFormat) + "\ngame " + std::string(kGame) +
               "\nmachine ega 60\n9 end 0 game\n"),
       "the machine line does not read"},
      {"more after the check", goodFile + "10 key 39\n", "more after the check line"},
      // Names are only ever names of the game directory, whatever record carries them.
      {"an absolute name", Checked(Recording({"5 file /home/you/.profile 41", "9 end 0 game"})),
       "line 4: a file record whose name is no file of the game directory"},
      {"a name that climbs", Checked(Recording({"5 file ../.bashrc 41", "9 end 0 game"})), "line 4: a file"},
      {"a device", Checked(Recording({"5 read AUX 0", "9 end 0 game"})), "line 4: a read record whose name"},
      {"a name too long", Checked(Recording({"5 read KALDREON.DATA 0", "9 end 0 game"})), "line 4: a read"},
      {"an end status nothing gives", Checked(Recording({"9 end 42 game"})), "line 4: an end with a status"},
      {"a machine stop with a DOS code", Checked(Recording({"9 end 2 machine"})), "line 4: an end with"},
      {"a time past a day", Checked(Recording({"86400000001 end 0 game"})),
       "line 4: time 86400000001 lies past"},
      {"a time at the 64-bit limit", Checked(Recording({"18446744073709551615 end 124 machine"})),
       "past 24 hours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseReplay(c.text, kGame);
      ADD_FAILURE() << "taken";
    } catch (const ReplayError& e) {
      EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
    }
  }
  EXPECT_EQ(ParseReplay(goodFile, kGame).records.size(), 4u);
}

// A small program of our own: it takes key bytes on interrupt 9 (noting each with the machine time
// and a random number), draws where the mouse is and clicks on the tick; a file is read at the
// start. Recorded from a script and replayed without one, it must do the very same.
struct Toy {
  HeadlessMachine& m;
  // Each key as byte@time/random: a key at another microsecond, or one random draw more or less,
  // changes the text.
  std::string heard;
  static void Key(void* ctx) {
    auto& t = *static_cast<Toy*>(ctx);
    const uint8_t b = t.m.PortIn(0x60);
    t.heard += std::to_string(b) + "@" + std::to_string(t.m.NowUs()) + "/" +
               std::to_string(t.m.RandomBelow(100)) + ",";
    t.m.PortOut(0x20, 0x20);
    t.m.SpeakerTone(1000);
    t.m.SpeakerOff();
  }
  static void Tick(void* ctx) {
    auto& t = *static_cast<Toy*>(ctx);
    // Draws from the same random sequence as the key handler, so the order of ticks and keys
    // matters to both.
    t.m.SpeakerTone(static_cast<uint16_t>(100 + t.m.RandomBelow(2000)));
  }
};

struct ToyRun {
  std::string heard, firstLine, png, err;
  std::vector<uint64_t> starts;  // where each frame began
  std::vector<std::pair<uint64_t, uint16_t>> speaker;
  int code = -1;
  uint64_t endUs = 0;
  bool diverged = false;
};

// script: the recording's input, or the replay's shots; drawExtra makes the toy go its own way.
// early: the machine's own early frames (a replay follows its recording whatever this says).
ToyRun RunToy(const test::TempDir& dir, const std::string& script, const std::string& record,
              const std::string& replay, bool drawExtra = false, bool early = false) {
  ToyRun result;
  std::ostringstream err;
  const test::WorkingDirectory here(dir.path());
  std::filesystem::remove(dir.path() / "shot.png");  // each run's shot is its own new file
  {
    MachineOptions o{.dataDir = dir.path() / "game", .userDir = dir.path() / "user", .userFile = "T.SCO"};
    o.err = &err;
    HeadlessMachine m(o);
    m.SetEarlyFrames(early);
    if (!script.empty()) m.LoadInputScript(script);
    if (!record.empty()) {
      EXPECT_TRUE(m.StartRecording(dir.path() / record, kGame));
    }
    if (!replay.empty()) m.LoadReplay(ReadReplayFile(dir.path() / replay, kGame));
    Toy toy{m, {}};
    try {
      m.SeedRandom();
      TextFile f;
      Text line;
      m.OpenText(f, "data.txt");
      m.CloseText(f);
      m.OpenText(f, "t.sco");
      m.ReadLine(f, line);
      m.CloseText(f);
      result.firstLine = std::string(line.view());
      m.CreateText(f, "T.SCO");
      m.WriteLine(f, "written by the toy");
      m.CloseText(f);
      m.SetVector(kKeyboardVector, Handler{Toy::Key, &toy});
      m.SetVector(kTickVector, Handler{Toy::Tick, &toy});
      m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
      RegisterBlock r;
      r.ax = 0;
      m.SoftwareInterrupt(kMouseVector, r);
      for (int frame = 0;; ++frame) {
        r.ax = 3;
        m.SoftwareInterrupt(kMouseVector, r);
        m.gfx().PlotPixel(r.cx, r.dx, 1);
        if (r.bx & 1) m.gfx().FillRectangle(0, 0, 20, 20);
        if (drawExtra && frame == 30) m.gfx().PlotPixel(600, 190, 1);
        m.EndFrame();
        result.starts.push_back(m.NowUs());
      }
    } catch (const ProgramStop& s) {
      result.code = s.code;
    }
    result.heard = toy.heard;
    result.endUs = m.NowUs();
    result.diverged = m.ReplayDiverged();
    for (const SpeakerChange& c : m.SpeakerLog()) result.speaker.emplace_back(c.timeUs, c.divisor);
  }
  result.err = err.str();
  result.png = dir.Read("shot.png");
  return result;
}

class ToyReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "game");
    Put("game/DATA.TXT", "content\r\n");
    Put("game/T.SCO", "the shipped table\r\n");
    shot = dir.path() / "shot.png";
    input =
        "at 100 key Space tap\n+200 mouse move 30 -20\n+100 type Ab1\n+50 mouse left down\n+20 mouse "
        "move -7 9\n+300 mouse left up\n+1 key Left tap\n+600 shot shot.png\n+200 end\n";
    shots = "at 1371 shot shot.png\n";
  }
  void Put(const std::string& name, const std::string& bytes) { dir.Write(name, bytes); }
  test::TempDir dir;
  std::filesystem::path shot;
  std::string input, shots;
};

TEST_F(ToyReplay, AReplayIsTheRecordedRunWithoutItsScript) {
  const ToyRun recorded = RunToy(dir, input, "toy.rec", "");
  ASSERT_EQ(recorded.code, 0);
  // An empty run would also equal its replay, so there must be something to compare.
  ASSERT_GT(recorded.heard.size(), 40u);
  // Otherwise a replay that saved nothing would be compared with the recording's own picture.
  std::filesystem::remove(shot);
  const ToyRun replayed = RunToy(dir, shots, "", "toy.rec");
  EXPECT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(replayed.heard, recorded.heard) << "the same bytes at the same machine times";
  EXPECT_EQ(replayed.speaker, recorded.speaker);
  EXPECT_EQ(replayed.endUs, recorded.endUs) << "stopped where the recording stopped";
  ASSERT_GT(recorded.png.size(), 8u);
  EXPECT_TRUE(replayed.png == recorded.png);
  EXPECT_FALSE(replayed.diverged);
  EXPECT_EQ(replayed.err, "");
}

// Early frames: the player's input in the middle of a frame's wait starts the next frame there.
// The replay starts each frame where the recording did, on a machine with early frames or without,
// and the host's input (here a script of the replaying machine's own) never starts one.
TEST_F(ToyReplay, FramesStartedEarlyReplayWhereTheyStarted) {
  const std::string midWait =
      "at 105 key Space tap\n+211 mouse move 30 -20\n+97 type Ab1\n+53 mouse left down\n+23 mouse move "
      "-7 9\n+301 mouse left up\n+7 key Left tap\n+600 shot shot.png\n+200 end\n";
  const ToyRun grid = RunToy(dir, midWait, "grid.rec", "");
  const ToyRun recorded = RunToy(dir, midWait, "toy.rec", "", false, true);
  ASSERT_EQ(recorded.code, 0);
  const std::string text = dir.Read("toy.rec");
  std::size_t earlyStarts = 0;
  for (std::size_t at = text.find(" early "); at != std::string::npos; at = text.find(" early ", at + 1))
    ++earlyStarts;
  EXPECT_GE(earlyStarts, 8u) << text;
  EXPECT_EQ(dir.Read("grid.rec").find(" early "), std::string::npos) << "a grid run keeps none";
  ASSERT_EQ(grid.starts.size(), recorded.starts.size()) << "over the run, the rate is the grid's";
  EXPECT_NE(grid.starts, recorded.starts);
  EXPECT_NE(grid.heard, recorded.heard) << "the game heard the input at other times";
  const std::string shotAt = "at 1397 shot shot.png\n";
  const std::string ownInput = "at 120 key B tap\nat 207 mouse move 5 5\nat 333 mouse left down\n" + shotAt;
  const struct {
    const char* what;
    const char* recording;
    const ToyRun& live;
    bool early;
    std::string script;
  } replays[] = {
      {"early starts, a replay without early frames", "toy.rec", recorded, false, shotAt},
      {"early starts, a replay with early frames and input of its own", "toy.rec", recorded, true, ownInput},
      {"the grid, a replay with early frames and input of its own", "grid.rec", grid, true, ownInput},
  };
  for (const auto& c : replays) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(shot);
    const ToyRun replayed = RunToy(dir, c.script, "again.rec", c.recording, false, c.early);
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(replayed.starts, c.live.starts) << "every frame began where it began";
    EXPECT_EQ(replayed.heard, c.live.heard);
    EXPECT_EQ(replayed.speaker, c.live.speaker);
    EXPECT_EQ(replayed.endUs, c.live.endUs);
    ASSERT_GT(c.live.png.size(), 8u);
    EXPECT_TRUE(replayed.png == c.live.png);
    EXPECT_FALSE(replayed.diverged);
    EXPECT_EQ(replayed.err, "");
    // Recorded again while replayed, the run keeps the same records, its early starts with them.
    const std::string again = dir.Read("again.rec"), first = dir.Read(c.recording);
    EXPECT_EQ(again.substr(again.find('\n')), first.substr(first.find('\n')));
  }
}

// An early start the replay cannot take where the recording puts it (more than half a frame early,
// or given to a frame whose wait it does not fall in) leaves the recorded game, and the replay says
// so.
TEST_F(ToyReplay, AnEarlyStartOutOfReachLeavesTheRecording) {
  RunToy(dir, "at 105 key Space tap\n+300 key Left tap\n+600 end\n", "toy.rec", "", false, true);
  const std::string text = dir.Read("toy.rec");
  const std::size_t early = text.find(" early ");
  ASSERT_NE(early, std::string::npos) << text;
  const std::size_t lineStart = text.rfind('\n', early) + 1, lineEnd = text.find('\n', early);
  const uint64_t at = std::stoull(text.substr(lineStart, early - lineStart));
  const uint64_t frame = std::stoull(text.substr(early + 7, lineEnd - early - 7));
  ASSERT_EQ(at, 7 * 1000000 / 60 - 500000 / 60) << "the key at 105 ms started frame 8 half a frame early";
  auto with = [&](const std::string& line) {
    const std::string body =
        text.substr(0, lineStart) + line + text.substr(lineEnd, text.rfind("check ") - lineEnd);
    return Checked(body);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"more than half a frame early", with(std::to_string(at - 1000) + " early " + std::to_string(frame))},
      {"another frame's", with(std::to_string(at) + " early " + std::to_string(frame - 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.rec", c.text);
    const ToyRun replayed = RunToy(dir, "", "", "bad.rec");
    EXPECT_TRUE(replayed.diverged);
    EXPECT_NE(replayed.err.find("leaves the recorded game at frame"), std::string::npos) << replayed.err;
    EXPECT_NE(replayed.err.find("early where this replay cannot"), std::string::npos) << replayed.err;
  }
}

// Changes the player's table between the runs. The replay must show the toy the table stored in
// the recording, and what the toy writes during it must not reach the disk.
TEST_F(ToyReplay, TheReplayReadsThePlayersFileAsRecordedAndLeavesTheDiskAlone) {
  RunToy(dir, input, "toy.rec", "");
  // The recording run saved the toy's table in the player's directory, seeded from the game's.
  EXPECT_EQ(dir.Read("user/T.SCO"), "written by the toy\r\n");
  EXPECT_EQ(dir.Read("game/T.SCO"), "the shipped table\r\n");
  Put("user/T.SCO", "a later table\r\n");
  const ToyRun replayed = RunToy(dir, shots, "", "toy.rec");
  EXPECT_EQ(replayed.firstLine, "the shipped table") << "the table as the recording first read it";
  EXPECT_EQ(dir.Read("user/T.SCO"), "a later table\r\n") << "a replay writes nothing of the player's";
  // Nor may the replay leave a second file beside the table.
  EXPECT_EQ(test::Names(dir.path() / "user"), std::vector<std::string>{"T.SCO"});
}

// The game's own files are not stored in the recording, so changed content has to be noticed when
// the toy opens the file. That is its first step after seeding, before it takes over the keyboard,
// so no key is heard.
TEST_F(ToyReplay, OtherContentStopsTheReplayWithItsReason) {
  RunToy(dir, input, "toy.rec", "");
  Put("game/DATA.TXT", "other content\r\n");
  const ToyRun replayed = RunToy(dir, shots, "", "toy.rec");
  EXPECT_EQ(replayed.code, kExitReplayUnusable);
  EXPECT_NE(replayed.err.find("recorded with another data.txt"), std::string::npos) << replayed.err;
  EXPECT_EQ(replayed.heard, "");
}

// A content file is hashed a piece at a time: one of many pieces is still hashed whole, to its
// last byte.
TEST_F(ToyReplay, AContentFileOfManyPiecesIsHashedToItsLastByte) {
  std::string big;
  while (big.size() < 300000) big += "a line of content, one of many\r\n";
  Put("game/DATA.TXT", big);
  RunToy(dir, input, "toy.rec", "");
  EXPECT_EQ(RunToy(dir, shots, "", "toy.rec").code, 0) << "the same content replays";
  big[big.size() - 3] = 'X';
  Put("game/DATA.TXT", big);
  const ToyRun replayed = RunToy(dir, shots, "", "toy.rec");
  EXPECT_EQ(replayed.code, kExitReplayUnusable);
  EXPECT_NE(replayed.err.find("recorded with another data.txt"), std::string::npos) << replayed.err;
}

// The extra pixel is drawn in frame 30 and stays on the page, and the difference is reported at
// frame 60. The run goes on all the same and takes the recording's exit code, so the code alone
// does not show that it went astray.
TEST_F(ToyReplay, AReplayThatLeavesTheRecordedRunSaysWhere) {
  RunToy(dir, input, "toy.rec", "");
  const ToyRun replayed = RunToy(dir, shots, "", "toy.rec", true);
  EXPECT_TRUE(replayed.diverged) << "the program's entry fails such a replay with status 65";
  EXPECT_NE(replayed.err.find("leaves the recorded game at frame 60"), std::string::npos) << replayed.err;
  EXPECT_EQ(replayed.code, 0) << "it still runs to the recording's end, to be watched";
}

// The one file a recording may carry is the player's, once; the machine holds it, and the
// replay's writes, in memory.
TEST_F(ToyReplay, AFileRecordOfAnyOtherNameIsRefusedWithItsLine) {
  RunToy(dir, input, "toy.rec", "");
  const std::string recorded = dir.Read("toy.rec");
  // The recording has the name as the toy opened it, in lower case.
  const std::size_t file = recorded.find(" file t.sco ");
  ASSERT_NE(file, std::string::npos) << recorded;
  // The start and end include the newline, so the pieces cut here can be joined again as whole
  // lines.
  const std::size_t lineStart = recorded.rfind('\n', file) + 1;
  const std::size_t lineEnd = recorded.find('\n', file) + 1;
  const std::string line = recorded.substr(lineStart, lineEnd - lineStart);
  // Lines are counted from 1: the newlines before this line, plus one.
  const auto number = std::count(recorded.begin(), recorded.begin() + static_cast<long>(lineStart), '\n') + 1;
  // The added record takes the time of its neighbour, so it is not refused for going back in time.
  const std::string time = line.substr(0, line.find(' '));
  // A record put before the file line takes that line's number; a copy put after it stands one
  // line further down.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {recorded.substr(0, lineStart) + time + " file DATA.TXT 41\n" + recorded.substr(lineStart),
       "line " + std::to_string(number) + ": a file record for DATA.TXT, which the game never reads"},
      {recorded.substr(0, lineEnd) + line + recorded.substr(lineEnd),
       "line " + std::to_string(number + 1) + ": a second file record for t.sco"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // The old check no longer fits the changed text, so it is cut off and a new one added. Parsing
    // must succeed here: these files are refused when the machine loads the replay, as it is the
    // machine that knows the player's file name.
    Replay replay = ParseReplay(Checked(c.text.substr(0, c.text.rfind("check "))), kGame);
    MachineOptions o{.dataDir = dir.path() / "game", .userDir = dir.path() / "user", .userFile = "T.SCO"};
    HeadlessMachine m(o);
    try {
      m.LoadReplay(std::move(replay));
      ADD_FAILURE() << "taken";
    } catch (const ReplayError& e) {
      // The message must begin with this text, not merely contain it.
      EXPECT_EQ(e.message.rfind(c.says, 0), 0u) << e.message;
    }
  }
  EXPECT_FALSE(dir.Exists("user/DATA.TXT"));
}

// Keys and mouse come from a script during the replay at times when the recording has others. If
// one got through, the toy would note an extra byte and draw an extra random number.
TEST_F(ToyReplay, TheHostsInputDoesNotReachAReplayedGame) {
  const ToyRun recorded = RunToy(dir, input, "toy.rec", "");
  // The script's keys and mouse are the host's here: the replay hears the recording only.
  const ToyRun replayed =
      RunToy(dir, "at 120 key B tap\nat 200 mouse move 5 5\nat 300 mouse left down\n", "", "toy.rec");
  EXPECT_EQ(replayed.heard, recorded.heard);
  EXPECT_EQ(replayed.speaker, recorded.speaker);
}

// The window hears the player in real time, and the game's drawing takes real time but no machine
// time: a key can come after a frame's last call and before its end, both at one machine time. The
// recording has only that time, so the replay must take the key in the same call as the live run:
// here a frame loop (a mouse call, then the game looks at what it heard, then the frame's end) and
// a menu loop (a key question, then a delay), with the player's key arriving in between.
struct HeardAt {
  std::string seen;   // how much the game had heard where it looks, step by step
  std::string heard;  // each key byte and when it came
  uint64_t endUs = 0;
  bool diverged = false;
};

HeardAt RunLoop(const test::TempDir& dir, bool frames, const std::string& record, const std::string& replay) {
  HeardAt result;
  std::ostringstream err;
  MachineOptions o{.dataDir = dir.path()};
  o.err = &err;
  HeadlessMachine m(o);
  if (!record.empty()) {
    EXPECT_TRUE(m.StartRecording(dir.path() / record, kGame));
  }
  if (!replay.empty()) m.LoadReplay(ReadReplayFile(dir.path() / replay, kGame));
  Toy toy{m, {}};
  m.SetVector(kKeyboardVector, Handler{Toy::Key, &toy});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.SeedRandom();
  RegisterBlock r;
  try {  // a replay stops where the recording did
    for (int step = 0; step < 130; ++step) {
      if (frames) {
        r.ax = 3;
        m.SoftwareInterrupt(kMouseVector, r);
      } else {
        m.KeyWaiting();
      }
      // The player, while the game draws (live only: a replay hears the recording).
      if (step % 7 == 3) m.HostKeyDown(HostKey::Space);
      if (step % 7 == 5) m.HostKeyUp(HostKey::Space);
      result.seen += std::to_string(toy.heard.size()) + " ";
      m.gfx().PlotPixel(step, static_cast<int>(toy.heard.size() % 200), 1);
      if (frames) {
        m.EndFrame();
      } else {
        m.DelayMs(5);
      }
    }
  } catch (const ProgramStop&) {
  }
  m.SaveRecording();
  result.heard = toy.heard;
  result.endUs = m.NowUs();
  result.diverged = m.ReplayDiverged();
  return result;
}

TEST(ReplayTiming, AKeyBetweenTheLastCallAndTheFramesEndReplaysInTheSameCall) {
  for (const bool frames : {true, false}) {
    SCOPED_TRACE(frames ? "frame loop" : "menu loop");
    test::TempDir dir;
    const HeardAt live = RunLoop(dir, frames, "loop.rec", "");
    ASSERT_GE(std::count(live.heard.begin(), live.heard.end(), ','), 30) << "the keys were heard";
    const HeardAt replayed = RunLoop(dir, frames, "", "loop.rec");
    EXPECT_EQ(replayed.seen, live.seen);
    EXPECT_EQ(replayed.heard, live.heard);
    EXPECT_FALSE(replayed.diverged);
  }
}

}  // namespace
}  // namespace kal
