// The window's side of the board, on the headless machine: a run recorded only in memory, the
// offer after the game, Ctrl+B sending it (here at the run's end), and the board's answer as a
// note. The game never waits: handing the game over returns at once, board or no board.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "board/board_fixture.h"
#include "board/verify.h"
#include "host/machine_keys.h"
#include "shell/board_offer.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

struct TitleBar final : MachineKeysHost {
  std::vector<std::string> notes;
  void SwitchFullscreen() override {}
  void SetSoundVolume(int) override {}
  void ShowSettings() override {}
  void ShowNote(std::string_view text) override { notes.emplace_back(text); }
};

// What the window does with the offer, on the game's thread: it hears the games, shows the notes
// as its ticks come, and the player presses Ctrl+B once the run is over.
struct Window final : GameWatcher {
  Window(HeadlessMachine& m, BoardOffer& o)
      : machine(m), offer(o), settings(m, bar, nullptr, SettingsOf(m.Options(), {})), keys(m, bar, settings) {
    keys.SetGameSender(&offer);
  }
  void GameStarted(const Game& g) override { offer.GameStarted(g); }
  void GameEnded(const Game& g) override {
    offer.GameEnded(g);
    keys.Tick(1);
  }
  void RunEnded(const Game& g) override {
    offer.RunEnded(g);
    const auto before = std::chrono::steady_clock::now();
    taken = keys.KeyDown({'b', true, false}, 2);
    handOver = std::chrono::steady_clock::now() - before;
  }
  HeadlessMachine& machine;
  BoardOffer& offer;
  TitleBar bar;
  PlayerSettings settings;  // nothing kept
  MachineKeys keys;
  bool taken = false;
  std::chrono::steady_clock::duration handOver{};
};

struct Played {
  long hundreds = -1;  // the score the game entered in its own table
  std::vector<std::string> notes;
  std::chrono::steady_clock::duration handOver{};
  std::string answer;  // the note the board's answer became, within 20 s
};

Played PlayAndSend(const std::string& board) {
  test::TempDir dir;
  const fs::path content = dir.path() / "content";
  fs::create_directories(content);
  for (const auto& e : fs::directory_iterator(test::kShippedContent))
    fs::copy_file(e.path(), content / e.path().filename());
  dir.Write("content/KALDREON.SCO", test::LowTable());
  std::ostringstream out, err;
  MachineOptions o;
  o.dataDir = content;
  o.userFile = std::string(kScoreFile);
  o.seed = 11;
  o.keepSpeakerLog = false;
  o.out = &out;
  o.err = &err;
  Played p;
  HeadlessMachine m(o);
  m.LoadInputScript(test::PlayScript(12000, "Ace"));
  m.StartRecordingInMemory(test::kBoardGame, kMaxRecordingInMemory);
  BoardOffer offer(m, board, "SENT");
  Window window(m, offer);
  RunProgram(m, &window);
  EXPECT_TRUE(window.taken);
  p.notes = window.bar.notes;
  p.handOver = window.handOver;
  for (int i = 0; i < 200 && !offer.HasNote(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (offer.HasNote()) p.answer = offer.TakeNote();
  p.hundreds = test::TableScore(dir.Read("content/KALDREON.SCO"), "ACE");
  return p;
}

TEST(BoardOffer, AGameOfARunKeptInMemoryIsOfferedSentAndAnswered) {
  const fs::path boardProgram = fs::path(KALDREON_BINARY_DIR) / "kaldreon-board";
  if (!fs::exists(boardProgram)) GTEST_SKIP() << "kaldreon-board is not built";
  test::TempDir dir;
  // A board of its own, as the player's would be.
  const std::string cmd = "'" + boardProgram.string() + "' --db '" + (dir.path() / "b.sqlite").string() +
                          "' --listen 127.0.0.1:0 --content '" + test::kShippedContent.string() +
                          "' & echo $!";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[128] = {};
  std::string said;
  while (std::fgets(line, sizeof line, f)) {
    said += line;
    if (said.find("listening on") != std::string::npos) break;
  }
  const long pid = std::stol(said);
  const std::size_t colon = said.rfind(':');
  ASSERT_NE(colon, std::string::npos) << said;
  const int port = std::stoi(said.substr(colon + 1));

  const Played p = PlayAndSend("http://127.0.0.1:" + std::to_string(port));
  ASSERT_GT(p.hundreds, 0);
  ASSERT_GE(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[0], "Kaldreon: game over - Ctrl+B sends it to the online board");
  EXPECT_EQ(p.notes[1], "Kaldreon: sending the game to the board...");
  EXPECT_EQ(p.answer, "Kaldreon: the board verified the game: " + std::to_string(p.hundreds * 100) +
                          " points, level 1, rank 1");
  kill(static_cast<pid_t>(pid), SIGTERM);
  pclose(f);
}

class BoardOfferKept : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dataHome_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
  test::TempDir dataHome_;
};

TEST_F(BoardOfferKept, ABoardThatNeverAnswersHoldsNothingUpAndTheGameIsKept) {
  httplib::Server silent;
  std::atomic<bool> over{false};
  silent.Post("/api/v1/games", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 800 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.status = 202;
  });
  const int port = silent.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { silent.listen_after_bind(); });
  const auto started = std::chrono::steady_clock::now();
  const Played slow = PlayAndSend("http://127.0.0.1:" + std::to_string(port));
  const Played down = PlayAndSend("http://127.0.0.1:1");
  over = true;
  silent.stop();
  serving.join();
  for (const Played* p : {&slow, &down}) {
    EXPECT_LT(p->handOver, std::chrono::milliseconds(50)) << "Ctrl+B only hands the game over";
    EXPECT_EQ(p->notes.back(), "Kaldreon: sending the game to the board...");
  }
  EXPECT_NE(down.answer.find("cannot be reached"), std::string::npos) << down.answer;
  // Kept for later, in the player's data directory: the same game --submit can send.
  const std::size_t kept = down.answer.find("kept in ");
  ASSERT_NE(kept, std::string::npos) << down.answer;
  const std::string file = down.answer.substr(kept + 8, down.answer.find(" for kaldreon") - kept - 8);
  EXPECT_TRUE(file.starts_with(dataHome_.path().string())) << file;
  std::ifstream unsent(file, std::ios::binary);
  const std::string recording{std::istreambuf_iterator<char>(unsent), std::istreambuf_iterator<char>()};
  const Verdict v = VerifyRecording(recording, {LoadContent(test::kShippedContent)});
  EXPECT_TRUE(v.verified) << v.reason;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
}

}  // namespace
}  // namespace kal
