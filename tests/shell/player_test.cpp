// The program as a player has it: a game recorded on the headless machine and replayed gives the
// same pictures and score; a damaged or foreign recording is refused with its reason and status
// 65; an install into a prefix made read-only plays on, keeping the table in the player's own
// directory; and the command line says what its options do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/exit_status.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

using test::ProgramRun;
using test::Shell;

// Both paths start from the directories the build defines, so the cd that many runs begin with
// does not change which program or content they name.
const std::string kProgram = std::string(KALDREON_BINARY_DIR) + "/kaldreon";
const fs::path kShipped = fs::path(KALDREON_SOURCE_DIR) / "data";

// Single quotes make a path one word of the shell command, spaces included. The path itself must
// hold no single quote, since that would end the word early.
std::string Quote(const fs::path& p) {
  return std::string("'").append(p.string()).append("'");
}

// A table every score beats.
std::string LowTable() {
  // Ten entries, each a name line and a score line ended by CR LF. With 1 in every row, any higher
  // score earns a place.
  std::string t;
  for (int i = 0; i < 10; ++i) t += "Nobody\r\n1\r\n";
  return t;
}

// A game played blind for half a minute (firing, the mouse sweeping), given up, and the name
// typed into the table; shots of the game over, the name entry and the table, in dir.
// Its shots are written in the run's current directory.
std::string PlayScript(bool shotsOnly) {
  // One line of the script: what to do, and the millisecond of the run at which to do it.
  struct Action {
    int ms;
    std::string what;
  };
  std::vector<Action> a;
  if (!shotsOnly) {
    a = {{300, "key Space tap"}, {1000, "key Enter tap"}, {1500, "mouse left down"}, {1600, "mouse left up"}};
    int step = 8, x = 0;
    // 300 moves 100 ms apart, the last at 2100 + 299 * 100 = 32000, which is the end value the
    // closing actions count from. Every third one also fires: the button goes down at t and up 40
    // ms later, before the next move.
    for (int i = 0, t = 2100; i < 300; ++i, t += 100) {
      if (i % 3 == 0) {
        a.push_back({t, "mouse left down"});
        a.push_back({t + 40, "mouse left up"});
      }
      // x adds up the steps and turns the sweep round: after 19 steps of 8 it is 152, past 150, so
      // step becomes -8 until x reaches -152. The move written in that round already has the new
      // sign.
      x += step;
      if (x >= 150 || x <= -150) step = -step;
      a.push_back({t, "mouse move " + std::to_string(step) + " 0"});
    }
  }
  // The shots fall between the inputs: over.png at 35000 before Space at 35500, name.png at 37000
  // before the typing at 37500, table.png at 39000 after Enter at 38000 and before the end at
  // 39100. Moving an input means checking the shots around it.
  const int end = 32000;
  if (!shotsOnly)
    for (const Action& x : std::vector<Action>{{end + 100, "key Esc tap"},
                                               {end + 3500, "key Space tap"},
                                               {end + 5500, "type Ace"},
                                               {end + 6000, "key Enter tap"},
                                               {end + 7100, "end"}})
      a.push_back(x);
  // The shots are added in both modes. A replay gets its input from the recording, so its script
  // holds these three lines alone, at the same times as in the recorded run, and the pictures can
  // be compared.
  a.push_back({end + 3000, "shot over.png"});
  a.push_back({end + 5000, "shot name.png"});
  a.push_back({end + 7000, "shot table.png"});
  // The actions were not added in order of time: a release at t + 40 stands before the move at t.
  // The sort has to be stable so that a press and a move at the same millisecond keep the order
  // they were added in.
  std::stable_sort(a.begin(), a.end(), [](const Action& l, const Action& r) { return l.ms < r.ms; });
  std::string text;
  for (const Action& x : a) text += "at " + std::to_string(x.ms) + " " + x.what + "\n";
  return text;
}

// What the tests share: the check that there is a program to run, and a directory for their files.
// gtest builds a new fixture for each test, so no test sees another's tables or recordings.
class PlayerRun : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test's body from running, so a tree without the program or its
  // content reports skipped tests, not failed ones.
  void SetUp() override {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    if (!fs::exists(kShipped / "KALDREON.DAT")) GTEST_SKIP() << "no shipped content";
  }
  // A copy of the shipped content under dir/name, with the given table.
  fs::path Content(const std::string& name, const std::string& table) {
    const fs::path d = dir.path() / name;
    fs::create_directories(d);
    // copy_file throws when the target exists, so a test must give each copy a name of its own.
    for (const auto& e : fs::directory_iterator(kShipped)) fs::copy_file(e.path(), d / e.path().filename());
    // An empty table means that the shipped one stays.
    if (!table.empty()) dir.Write(name + "/KALDREON.SCO", table);
    return d;
  }
  test::TempDir dir;
};

TEST_F(PlayerRun, AHeadlessGameReplaysToTheSamePicturesAndScore) {
  const fs::path recorded = Content("recorded", LowTable());
  // The replay's own directory holds the shipped table: the recording brings the one it played.
  const fs::path replayed = Content("replayed", "");
  // Both runs write shots of the same names to their current directory, so each needs its own to
  // keep the second from overwriting the first.
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  dir.Write("play.txt", PlayScript(false));
  dir.Write("shots.txt", PlayScript(true));
  const fs::path rec = dir.path() / "game.rec";
  // Only the recording run is given a seed and the full input. The replay below gets neither, so
  // both must come out of the recording.
  const ProgramRun first =
      Shell("cd " + Quote(dir.path() / "a") + " && " + kProgram + " --headless --seed 3 --data " +
            Quote(recorded) + " --script " + Quote(dir.path() / "play.txt") + " --record " + Quote(rec));
  ASSERT_EQ(first.code, 0) << first.output;
  // The script types Ace, and the table holds it in capitals.
  EXPECT_NE(dir.Read("recorded/KALDREON.SCO").find("ACE"), std::string::npos) << "the score was entered";
  const ProgramRun second =
      Shell("cd " + Quote(dir.path() / "b") + " && " + kProgram + " --headless --data " + Quote(replayed) +
            " --replay " + Quote(rec) + " --script " + Quote(dir.path() / "shots.txt"));
  EXPECT_EQ(second.code, first.code);
  EXPECT_EQ(second.output, first.output);
  for (const char* shot : {"over.png", "name.png", "table.png"}) {
    SCOPED_TRACE(shot);
    const std::string a = dir.Read(std::string("a/") + shot), b = dir.Read(std::string("b/") + shot);
    // Two empty pictures would be equal too, so the size is checked before the comparison.
    ASSERT_GT(a.size(), 100u);
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two pictures.
    EXPECT_TRUE(a == b) << "the same picture, pixel for pixel";
  }
  std::ifstream shipped(kShipped / "KALDREON.SCO", std::ios::binary);
  EXPECT_EQ(dir.Read("replayed/KALDREON.SCO"),
            std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()))
      << "a replay changes no table";
}

// The game's speed is the PC's frame rate: --speed 70 plays the frames --fps 42 plays, and so does
// speed = 70 in the settings file, unless --fps names a rate of its own. A game recorded at 70 %
// names its rate and replays picture for picture at whatever speed the replay's settings say.
TEST_F(PlayerRun, TheSpeedIsTheFrameRateAndARecordingKeepsIt) {
  // One content directory serves all the runs here, which is why its table must be put back
  // between them.
  const fs::path content = Content("content", LowTable());
  for (const char* d : {"speed", "fps", "replay"}) fs::create_directories(dir.path() / d);
  dir.Write("speed.txt", PlayScript(false));
  dir.Write("fps.txt", PlayScript(false));
  dir.Write("replay.txt", PlayScript(true));
  dir.Write("slow.conf", "[machine]\nspeed = 70\n");
  // The replay is given this file on purpose: its speed of 100 differs from the recording's 70, so
  // equal pictures show that the recording's rate won.
  dir.Write("full.conf", "[machine]\nspeed = 100\n");
  // Each run's shots are written in a directory of its own, its current one.
  const auto in = [&](const char* d) { return "cd " + Quote(dir.path() / d) + " && "; };
  const std::string game = kProgram + " --headless --seed 3 --data " + Quote(content);
  const fs::path rec = dir.path() / "slow.rec";
  // The table each run leaves is put back, so that every run starts from the same one.
  const std::string table = dir.Read("content/KALDREON.SCO");
  const ProgramRun slow = Shell(in("speed") + game + " --no-config --speed 70 --script " +
                                Quote(dir.path() / "speed.txt") + " --record " + Quote(rec));
  ASSERT_EQ(slow.code, 0) << slow.output;
  dir.Write("content/KALDREON.SCO", table);
  const ProgramRun fps =
      Shell(in("fps") + game + " --no-config --fps 42 --script " + Quote(dir.path() / "fps.txt"));
  ASSERT_EQ(fps.code, 0) << fps.output;
  dir.Write("content/KALDREON.SCO", table);
  // 70 % of 60 frames a second is 42. The newline in the searched text keeps a longer number that
  // begins with 42 from matching.
  EXPECT_NE(dir.Read("slow.rec").find("machine cga 42\n"), std::string::npos)
      << "the recording names its rate";
  const ProgramRun replay =
      Shell(in("replay") + game + " --config " + Quote(dir.path() / "full.conf") + " --replay " + Quote(rec) +
            " --script " + Quote(dir.path() / "replay.txt"));
  EXPECT_EQ(replay.code, 0) << replay.output;
  EXPECT_EQ(replay.output, slow.output);
  for (const char* shot : {"over.png", "name.png", "table.png"}) {
    SCOPED_TRACE(shot);
    const std::string a = dir.Read(std::string("speed/") + shot);
    // One size check is enough for the three pictures, as the other two must equal this one.
    ASSERT_GT(a.size(), 100u);
    EXPECT_TRUE(a == dir.Read(std::string("fps/") + shot)) << "--speed 70 and --fps 42: the same frames";
    EXPECT_TRUE(a == dir.Read(std::string("replay/") + shot)) << "the replay at its recording's speed";
  }
  // The file's speed, and --fps over it, by the rate a short recording names.
  dir.Write("short.txt", "at 500 end\n");
  // Each run reads slow.conf with its speed of 70. Without an option that gives 42; --fps 60
  // replaces the rate outright; --speed 90 replaces the file's speed, and 90 % of 60 is 54.
  const struct {
    const char* options;
    const char* machine;
  } rates[] = {
      {"", "machine cga 42\n"}, {" --fps 60", "machine cga 60\n"}, {" --speed 90", "machine cga 54\n"}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.options);
    const ProgramRun run =
        Shell(game + " --config " + Quote(dir.path() / "slow.conf") + r.options + " --script " +
              Quote(dir.path() / "short.txt") + " --record " + Quote(dir.path() / "short.rec"));
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(dir.Read("short.rec").find(r.machine), std::string::npos);
  }
}

TEST_F(PlayerRun, ADamagedOrForeignRecordingStopsWith65AndSaysWhy) {
  const fs::path content = Content("content", "");
  dir.Write("short.txt", "at 300 key Space tap\nat 2000 end\n");
  const fs::path rec = dir.path() / "game.rec";
  ASSERT_EQ(Shell(kProgram + " --headless --seed 3 --data " + Quote(content) + " --script " +
                  Quote(dir.path() / "short.txt") + " --record " + Quote(rec))
                .code,
            0);
  const std::string good = dir.Read("game.rec");
  std::string flipped = good, foreign = good;
  // The digit stands six characters into the text found, after a space, the word seed and another
  // space. Changing 3 to 4 leaves a well-formed line of the same length, so the damage cannot be
  // told from its shape.
  flipped[good.find(" seed 3\n") + 6] = '4';
  // The text searched for is 14 characters long; the 20 replaced also take in a version of five
  // characters and its newline. The new text is 20 long as well, so the lines after it stay whole.
  // The version must be what is reported, although the bytes were changed here too.
  foreign.replace(foreign.find("game kaldreon "), 20, "game kaldreon 0.0.1\n");
  std::string noise(3000, '\0');
  // Bytes from 0 to 250 in a fixed jumble, starting 0, 138, 25, so that a failure can be repeated.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"a changed byte", flipped, "damaged"},
      {"cut short", good.substr(0, good.size() / 2), "cut short"},
      {"another version", foreign, "recorded by kaldreon 0.0.1"},
      {"noise", noise, "not a Kaldreon recording"},
      {"empty", "", "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("bad.rec", c.bytes);
    const ProgramRun r = Shell(kProgram + " --headless --data " + Quote(content) + " --replay " +
                               Quote(dir.path() / "bad.rec"));
    EXPECT_EQ(r.code, kExitReplayUnusable);
    EXPECT_NE(r.output.find("bad.rec: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // Content of its own: the level the recording read is another.
  std::string level = dir.Read("content/KALDREON.LV1");
  // The byte in the middle becomes 1, or 2 if it was 1 already, so the level surely differs while
  // its length stays the same.
  level[level.size() / 2] = level[level.size() / 2] == '1' ? '2' : '1';
  dir.Write("content/KALDREON.LV1", level);
  dir.Write("start.txt", "at 300 key Space tap\nat 1000 key Enter tap\nat 3000 end\n");
  // Records anew over game.rec, this time from the shipped content and with Enter pressed as well.
  // The replay then runs on the changed copy.
  ASSERT_EQ(Shell(kProgram + " --headless --seed 3 --data " + Quote(kShipped) + " --script " +
                  Quote(dir.path() / "start.txt") + " --record " + Quote(rec))
                .code,
            0);
  const ProgramRun other =
      Shell(kProgram + " --headless --data " + Quote(content) + " --replay " + Quote(rec));
  EXPECT_EQ(other.code, kExitReplayUnusable);
  EXPECT_NE(other.output.find("recorded with another KALDREON.LV1"), std::string::npos) << other.output;
  EXPECT_EQ(other.output.find("Runtime error"), std::string::npos);
}

TEST_F(PlayerRun, AnInstallRunsReadOnlyAndKeepsTheTableInThePlayersDirectory) {
  const fs::path prefix = dir.path() / "prefix";
  const ProgramRun install =
      Shell("cmake --install " + Quote(KALDREON_BINARY_DIR) + " --prefix " + Quote(prefix) + " >/dev/null");
  ASSERT_EQ(install.code, 0) << install.output;
  for (const char* file : {"bin/kaldreon", "share/kaldreon/KALDREON.DAT", "share/kaldreon/kaldreon.spr",
                           "share/applications/io.github.kaldreon.kaldreon.desktop",
                           "share/metainfo/io.github.kaldreon.kaldreon.metainfo.xml",
                           "share/icons/hicolor/128x128/apps/kaldreon.png", "share/man/man6/kaldreon.6.gz",
                           "share/doc/kaldreon/copyright"})
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  EXPECT_NE(dir.Read("prefix/share/applications/io.github.kaldreon.kaldreon.desktop").find("Icon=kaldreon"),
            std::string::npos);
  const std::string icon = dir.Read("prefix/share/icons/hicolor/128x128/apps/kaldreon.png");
  // A PNG opens with an 8-byte signature, then the header chunk's length and name, 4 bytes each.
  // The width fills bytes 16 to 19 and the height 20 to 23, highest byte first, so 19 and 23 are
  // the lowest ones. The cast matters because 128 is negative in a signed char.
  ASSERT_GT(icon.size(), 26u);
  EXPECT_EQ(icon.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<uint8_t>(icon[19]), 128) << "128 wide";
  EXPECT_EQ(static_cast<uint8_t>(icon[23]), 128) << "128 high";

  const std::string shipped = dir.Read("prefix/share/kaldreon/KALDREON.SCO");
  Shell("chmod -R a-w " + Quote(prefix));
  // Files cannot be removed from a directory without write permission. The destructor also runs
  // when an ASSERT leaves the test early, and before the fixture's own directory is destroyed.
  struct Writable {  // so that the test's directory can go again
    fs::path p;
    ~Writable() { Shell("chmod -R u+w " + Quote(p)); }
  } writable{prefix};
  const fs::path xdg = dir.path() / "xdg", home = dir.path() / "home";
  fs::create_directories(home);
  // There is no --data here: the installed program has to find its content by itself. The string
  // ends with --script so that each run only adds a path.
  const std::string player = "env HOME=" + Quote(home) + " XDG_DATA_HOME=" + Quote(xdg) +
                             " XDG_PICTURES_DIR= " + Quote(prefix / "bin" / "kaldreon") +
                             " --headless --seed 3 --script ";

  dir.Write("short.txt", "at 300 key Space tap\nat 2000 end\n");
  ASSERT_EQ(Shell(player + Quote(dir.path() / "short.txt")).code, 0);
  EXPECT_EQ(dir.Read("xdg/kaldreon/KALDREON.SCO"), shipped) << "seeded from the installed table";

  // Replaces the table seeded by the first run, so that the score of the game played next is
  // certain to enter.
  dir.Write("xdg/kaldreon/KALDREON.SCO", LowTable());
  fs::create_directories(dir.path() / "shots");
  dir.Write("play.txt", PlayScript(false));
  const ProgramRun play =
      Shell("cd " + Quote(dir.path() / "shots") + " && " + player + Quote(dir.path() / "play.txt"));
  EXPECT_EQ(play.code, 0) << play.output;
  EXPECT_EQ(play.output.find("Runtime error"), std::string::npos) << play.output;
  const std::string table = dir.Read("xdg/kaldreon/KALDREON.SCO");
  // Searching backwards from position 0 can only match at the start, so this asks for ACE in the
  // first row, above the rows that score 1.
  EXPECT_EQ(table.rfind("ACE", 0), 0u) << table;
  EXPECT_EQ(dir.Read("prefix/share/kaldreon/KALDREON.SCO"), shipped);
  int files = 0;
  for (const auto& e : fs::directory_iterator(prefix / "share" / "kaldreon")) files += e.is_regular_file();
  // The count covers the regular files installed in that directory, so it must change whenever a
  // content file is added or dropped.
  EXPECT_EQ(files, 12) << "nothing written beside the content";
}

TEST_F(PlayerRun, TheCommandLineSaysWhatItsOptionsDo) {
  const ProgramRun help = Shell(kProgram + " --help");
  EXPECT_EQ(help.code, 0);
  for (const char* says : {"--record", "--replay", "--colour", "--no-pause-on-focus-loss", "--content",
                           "the game's speed", "a level lasts half as long"})
    EXPECT_NE(help.output.find(says), std::string::npos) << says;
  // The file exists but is empty, which a replay would refuse as cut short with another status.
  // The usage status expected below shows that the clash of options is found first.
  dir.Write("x.rec", "");
  const struct {
    std::string args;
    const char* says;
  } wrong[] = {
      {"--colour purple", "--colour"},
      {"--data " + Quote(kShipped) + " --content " + Quote(kShipped), "excludes"},
      {"--record a.rec --replay " + Quote(dir.path() / "x.rec"), "excludes"},
  };
  for (const auto& w : wrong) {
    const ProgramRun r = Shell(kProgram + " " + w.args);
    EXPECT_EQ(r.code, kExitUsage) << w.args;
    EXPECT_NE(r.output.find(w.says), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace kal
