// The board as its clients meet it: a real kaldreon-board process over HTTP, on SQLite and on
// PostgreSQL. Games submitted appear with the score the server's own replay found, once however
// often they are sent; hostile submissions get their 4xx and change nothing; two servers on one
// database show one board; a server killed in the middle of a verification loses nothing.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "board/board_databases.h"
#include "board/board_fixture.h"
#include "support/program_run.h"

namespace kal {
namespace {

namespace fs = std::filesystem;
// The server program is taken from the build directory. Board::SetUp skips each test when it is
// absent, so a tree built without it reports skips rather than failures.
const fs::path kBoard = fs::path(KALDREON_BINARY_DIR) / "kaldreon-board";

// One server process, on its own port, stopped (SIGTERM) when it goes.
class BoardServer {
 public:
  // Starts the server and returns once it has printed its first line. Port 0 lets the system pick
  // a free port, so servers can run side by side, and the port is then read back from that line.
  // If anything fails, port_ stays 0, which is why each test asserts port() > 0 before going on.
  explicit BoardServer(std::vector<std::string> args) {
    args.insert(args.begin(),
                {kBoard.string(), "--listen", "127.0.0.1:0", "--content", test::kShippedContent.string()});
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server's standard output becomes the pipe, which is how its "listening on" line
      // reaches the constructor.
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> argv;
      // These pointers lead into the strings of args, which stay alive until execv replaces the
      // process; execv needs the null pointer that ends the list.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit ends the forked copy without running the test
      // program's exit handlers or flushing its buffers a second time.
      _exit(127);
    }
    // The parent must give up its own write end: otherwise a server that dies without printing a
    // line would never bring end of file, and the read loop below would hang.
    close(out[1]);
    std::string said;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') said += c;
    close(out[0]);
    const std::size_t colon = said.rfind(':');
    if (said.starts_with("listening on ") && colon != std::string::npos)
      port_ = std::stoi(said.substr(colon + 1));
  }
  ~BoardServer() { Stop(SIGTERM); }
  BoardServer(const BoardServer&) = delete;
  BoardServer& operator=(const BoardServer&) = delete;

  // Sends the signal, waits for the process to end and returns the raw status from waitpid, or -1
  // when nothing is running. A test may stop the server itself, since the destructor's second call
  // then finds pid_ at 0 and does nothing.
  int Stop(int sig) {
    // The guard matters beyond tidiness: kill with -1 would signal every process the user may
    // signal, and with 0 the test's own process group.
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int status = 0;
    // Waiting here means the old process is gone before a test starts another server on the same
    // database.
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  // Each call makes a new client with its own connection, so threads can submit through one
  // BoardServer without sharing a client. After 30 s without data a request fails instead of
  // hanging the test.
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }
  // POST /api/v1/games?name=NAME
  httplib::Result Submit(const std::string& name, const std::string& recording) const {
    // The name is percent-encoded so that its exact bytes reach the server. Unencoded, the & in a
    // name such as <b>&" would begin another query parameter.
    return Client().Post("/api/v1/games?name=" + httplib::detail::encode_query_param(name), recording,
                         "application/octet-stream");
  }
  // The game's state once the board has decided (or after 60 s).
  std::string WaitFor(const std::string& id) const {
    // Asks up to 600 times, 100 ms apart. A missing answer leaves the body empty and counts as
    // undecided, so a server that is briefly away is asked again.
    std::string body;
    for (int i = 0; i < 600; ++i) {
      auto r = Client().Get("/api/v1/games/" + id);
      body = r ? r->body : std::string();
      // Any non-empty body without "queued" ends the wait, a refusal or an error included, and on
      // timeout the last body is returned as it is. Callers therefore have to look for the state
      // they expect.
      if (body.find("\"queued\"") == std::string::npos && !body.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return body;
  }
  std::string Board() const {
    auto r = Client().Get("/api/v1/board");
    return r ? r->body : std::string();
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Cuts out what stands between "id": and the next closing brace, so the id has to be the object's
// last field: {"id": 12} gives 12. No answer, or a body without an id, gives an empty string.
std::string IdOf(const httplib::Result& r) {
  if (!r) return {};
  const std::size_t at = r->body.find("\"id\": ");
  return at == std::string::npos ? std::string() : r->body.substr(at + 6, r->body.find('}', at) - at - 6);
}

// Runs each test once per database, named by the parameter. SetUp leaves in db_ the value for
// --db, and every test starts on a database of its own.
class Board : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(kBoard)) GTEST_SKIP() << "kaldreon-board is not built";
    if (std::string(GetParam()) == "sqlite") {
      db_ = (dir_.path() / "board.sqlite").string();
      return;
    }
    if (!test::PostgresUrl()) GTEST_SKIP() << "no PostgreSQL cluster (KALDREON_TEST_POSTGRES)";
    db_ = test::FreshPostgresDatabase();
    ASSERT_FALSE(db_.empty());
    // The new database comes as keyword=value pairs, while --db is given a URL here. Host and path
    // stay empty and every setting goes into the query.
    db_ = "postgresql:///?" + Query(db_);
  }
  // A connection string's keywords as a URL's query.
  static std::string Query(const std::string& conninfo) {
    // Walks the pairs from left to right: user='a b' dbname=t1 becomes user=a%20b&dbname=t1. It
    // relies on one space between pairs and on values without a quote inside.
    std::string q;
    std::size_t at = 0;
    while (at < conninfo.size()) {
      const std::size_t eq = conninfo.find('=', at);
      std::string key = conninfo.substr(at, eq - at);
      std::string value;
      at = eq + 1;
      if (conninfo[at] == '\'') {
        const std::size_t end = conninfo.find('\'', at + 1);
        value = conninfo.substr(at + 1, end - at - 1);
        // Steps over the closing quote and the space after it. After the last pair this lands past
        // the end, which ends the loop.
        at = end + 2;
      } else {
        // The last value has no space after it; min turns npos into the string's length, so the
        // value runs to the end.
        const std::size_t end = std::min(conninfo.find(' ', at), conninfo.size());
        value = conninfo.substr(at, end - at);
        at = end + 1;
      }
      q += (q.empty() ? "" : "&") + key + "=" + httplib::detail::encode_query_param(value);
    }
    return q;
  }
  test::TempDir dir_;
  std::string db_;
};

TEST_P(Board, GamesAppearWithTheScoreTheServersOwnReplayFoundAndOnlyOnce) {
  // Different seeds and lengths of play give two distinct recordings; the names typed in as Ace
  // and Bea are looked up in the tables as ACE and BEA.
  const test::RecordedGame one = test::Record(test::PlayScript(12000, "Ace"), 3);
  const test::RecordedGame two = test::Record(test::PlayScript(6000, "Bea"), 7);
  BoardServer server({"--db", db_, "--verifiers", "2"});
  ASSERT_GT(server.port(), 0);
  const auto a = server.Submit("one", one.recording), b = server.Submit("two", two.recording);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 202) << a->body;
  const std::string idA = IdOf(a), idB = IdOf(b);
  const auto again = server.Submit("again", one.recording);
  EXPECT_EQ(IdOf(again), idA) << "the same recording is the same submission";

  // The score table counts in hundreds and the board in points, so a table entry of 37 is expected
  // as 3700.
  const long scoreA = test::TableScore(one.table, "ACE") * 100,
             scoreB = test::TableScore(two.table, "BEA") * 100;
  ASSERT_GT(scoreA, 0);
  const std::string stateA = server.WaitFor(idA), stateB = server.WaitFor(idB);
  EXPECT_NE(stateA.find("\"state\": \"verified\", \"score\": " + std::to_string(scoreA)), std::string::npos)
      << stateA;
  EXPECT_NE(stateB.find("\"score\": " + std::to_string(scoreB)), std::string::npos) << stateB;
  // On equal scores the game sent first is expected to take rank 1.
  EXPECT_NE(stateA.find("\"rank\": " + std::string(scoreA >= scoreB ? "1" : "2")), std::string::npos)
      << stateA;
  // Both games are sent once more after their verdicts, since the earlier repeat may have met a
  // game still queued. Waiting again gives a wrongly made second entry time to show up.
  server.Submit("again", one.recording);
  server.WaitFor(IdOf(server.Submit("again", two.recording)));

  const std::string board = server.Board();
  EXPECT_NE(board.find("\"name\": \"ACE\", \"score\": " + std::to_string(scoreA)), std::string::npos)
      << board;
  EXPECT_NE(board.find("\"name\": \"BEA\""), std::string::npos) << board;
  // Two games fill ranks 1 and 2, so a rank 3 could only come from a repeat.
  EXPECT_EQ(board.find("\"rank\": 3"), std::string::npos) << "nothing doubled: " << board;
  const auto page = server.Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<td>ACE</td>"), std::string::npos);
  EXPECT_EQ(test::TidyErrors(page->body), "") << "the page as served passes tidy -errors";
  EXPECT_NE(page->body.find("/api/v1/games/" + idA + "/recording"), std::string::npos);
  const auto recording = server.Client().Get("/api/v1/games/" + idA + "/recording");
  ASSERT_TRUE(recording);
  EXPECT_TRUE(recording->body == one.recording) << "anyone can fetch it and watch it";
  dir_.Write("downloaded.rec", recording->body);
  const test::ProgramRun watched = test::Shell(
      "'" + (fs::path(KALDREON_BINARY_DIR) / "kaldreon").string() + "' --headless --no-config --data '" +
      test::kShippedContent.string() + "' --replay '" + (dir_.path() / "downloaded.rec").string() + "'");
  EXPECT_EQ(watched.code, 0) << "kaldreon --replay plays it: " << watched.output;
}

TEST_P(Board, HostileSubmissionsGetTheir4xxAndLeaveTheBoardUnchanged) {
  const test::RecordedGame game = test::Record(test::PlayScript(12000, "Ace"), 3);
  // The high rate keeps 429 out of the way: all these submissions come from one address, and each
  // must get the status of its own fault.
  BoardServer server({"--db", db_, "--rate", "1000"});
  ASSERT_GT(server.port(), 0);
  // The verdict has to be in before the board is copied, or a late one would look like a change
  // made by the hostile submissions.
  server.WaitFor(IdOf(server.Submit("first", game.recording)));
  const std::string before = server.Board();
  ASSERT_NE(before.find("\"entries\": [{"), std::string::npos) << before;

  std::string otherContent = game.recording;
  // The searched text is 18 characters long, so the four characters right after it are
  // overwritten. The result goes through test::Recheck before it is sent, and is expected to fail
  // with 422, not with the 400 of a damaged recording.
  otherContent.replace(otherContent.find("read KALDREON.LV1 ") + 18, 4, "0000");
  // Each case has one thing wrong and the status it must bring. The binary body states its length,
  // 18 characters of header line plus 3 bytes, because the zero byte would otherwise end the
  // string early.
  const struct {
    const char* what;
    std::string name, body;
    int status;
  } cases[] = {
      {"huge", "ACE", std::string(9u << 20, 'k'), 413},
      {"truncated", "ACE", game.recording.substr(0, game.recording.size() * 2 / 3), 400},
      {"wrong content", "ACE", test::Recheck(otherContent), 422},
      // Longer than the library takes in an address: refused before it reaches the board.
      {"a name of 10,000 characters", std::string(10000, 'N'), game.recording, 414},
      {"a name of 31 characters", std::string(31, 'N'), game.recording, 400},
      {"invalid UTF-8", "\xc3\x28\xff", game.recording, 400},
      {"a name with markup", "<b>&\"", game.recording, 400},
      {"no name", "", game.recording, 400},
      {"binary", "ACE", std::string("kaldreon-replay 1\n\x00\x01\x02", 21), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = server.Submit(c.name, c.body);
    ASSERT_TRUE(r) << "the server answers";
    EXPECT_EQ(r->status, c.status) << r->body;
    // The error has the same JSON form in every case, even for the 414 that is decided before the
    // board sees the request.
    EXPECT_TRUE(r->body.starts_with("{\"error\": \"")) << r->body;
  }
  // An id that is none, a path that is none.
  for (const char* path : {"/api/v1/games/../../etc/passwd", "/api/v1/games/99999999999999999999",
                           "/api/v1/games/12ab", "/api/v1/games/777/recording", "/nothing"}) {
    // The id of twenty nines is larger than 64 bits can hold, and has to end as an unknown game
    // like the others.
    const auto r = server.Client().Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << path;
  }
  EXPECT_EQ(server.Board(), before);
}

TEST_P(Board, EachAddressHasItsRateOfSubmissions) {
  BoardServer server({"--db", db_, "--rate", "3"});
  ASSERT_GT(server.port(), 0);
  // Malformed submissions use up the allowance too: three get their 400, and the fourth is turned
  // away with 429 before its content matters.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.Submit("ACE", "not a recording")->status, 400);
  const auto r = server.Submit("ACE", "not a recording");
  EXPECT_EQ(r->status, 429);
  EXPECT_NE(r->body.find("too many submissions"), std::string::npos);
}

TEST_P(Board, AServerKilledDuringAVerificationLosesNoSubmission) {
  std::vector<test::RecordedGame> games;
  for (uint32_t seed = 1; seed <= 12; ++seed)
    games.push_back(test::Record(test::PlayScript(12000, ""), seed));
  std::vector<std::string> ids;
  {
    // One verifier working through the queue, killed as soon as its first verdict is in: the next
    // submission is then under way, the rest still queued.
    BoardServer first({"--db", db_, "--lease", "2", "--verifiers", "1"});
    ASSERT_GT(first.port(), 0);
    for (const test::RecordedGame& g : games) ids.push_back(IdOf(first.Submit("PILOT", g.recording)));
    first.WaitFor(ids.front());
    // SIGKILL cannot be caught, so the server gets no chance to put its work in order; what the
    // second server finds is just what the database already held.
    first.Stop(SIGKILL);
  }
  BoardServer second({"--db", db_, "--lease", "2"});
  ASSERT_GT(second.port(), 0);
  EXPECT_NE(second.WaitFor(ids.back()).find("\"queued\""), 0u);
  for (const std::string& id : ids) {
    const std::string state = second.WaitFor(id);
    EXPECT_NE(state.find("\"verified\""), std::string::npos) << id << ": " << state;
  }
  const std::string board = second.Board();
  std::size_t entries = 0;
  // Counts the entries by their "rank" fields; starting again at at + 1 moves past the match just
  // found. Twelve games must give exactly twelve.
  for (std::size_t at = board.find("\"rank\""); at != std::string::npos; at = board.find("\"rank\"", at + 1))
    ++entries;
  EXPECT_EQ(entries, games.size()) << "each game once: " << board;
}

TEST_P(Board, TwoServersOnOneDatabaseAcceptAtOnceAndShowTheSameBoard) {
  if (std::string(GetParam()) == "sqlite") GTEST_SKIP() << "several servers share a PostgreSQL database";
  std::vector<test::RecordedGame> games;
  for (uint32_t seed = 1; seed <= 6; ++seed) games.push_back(test::Record(test::PlayScript(3000, ""), seed));
  BoardServer a({"--db", db_, "--verifiers", "2"}), b({"--db", db_, "--verifiers", "2"});
  ASSERT_GT(a.port(), 0);
  ASSERT_GT(b.port(), 0);
  // Sized before the threads start, so each thread writes only its own element and no lock is
  // needed.
  std::vector<std::string> ids(games.size());
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < games.size(); ++i)
    senders.emplace_back(
        [&, i] { ids[i] = IdOf((i % 2 ? a : b).Submit("PILOT " + std::to_string(i), games[i].recording)); });
  for (std::thread& t : senders) t.join();
  // Server a is asked about every game, also those with odd numbers that were handed to b, so an
  // answer shows that the two share their submissions.
  for (const std::string& id : ids) {
    ASSERT_FALSE(id.empty());
    EXPECT_NE(a.WaitFor(id).find("\"verified\""), std::string::npos);
  }
  const std::string board = a.Board();
  // Compared only once every game is verified, since a verdict arriving between the two requests
  // would make the texts differ.
  EXPECT_EQ(b.Board(), board);
  for (std::size_t i = 0; i < games.size(); ++i)
    EXPECT_NE(board.find("\"PILOT " + std::to_string(i) + "\""), std::string::npos) << board;
}

// The player's side: a game recorded by the program itself (--record) and sent later with
// --submit, which prints the board's verdict; a board down or silent is said so, never waited on
// for ever.
TEST_P(Board, TheProgramSendsARecordedGameLaterAndShowsTheVerdict) {
  if (std::string(GetParam()) != "sqlite") GTEST_SKIP() << "the client is the same on either database";
  const fs::path kaldreon = fs::path(KALDREON_BINARY_DIR) / "kaldreon";
  // The program plays on a copy of the content, because the game enters its score in KALDREON.SCO
  // there and the shipped files must stay as they are.
  const fs::path content = dir_.path() / "content";
  fs::create_directories(content);
  for (const auto& e : fs::directory_iterator(test::kShippedContent))
    fs::copy_file(e.path(), content / e.path().filename());
  dir_.Write("content/KALDREON.SCO", test::LowTable());
  dir_.Write("play.txt", test::PlayScript(12000, "Ace"));
  // Quotes a path for the shell, so spaces do no harm; the path must not contain a single quote
  // itself.
  const auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };
  const test::ProgramRun recorded =
      test::Shell(q(kaldreon) + " --headless --no-config --seed 3 --data " + q(content) + " --script " +
                  q(dir_.path() / "play.txt") + " --record " + q(dir_.path() / "game.rec"));
  ASSERT_EQ(recorded.code, 0) << recorded.output;
  const long score = test::TableScore(dir_.Read("content/KALDREON.SCO"), "ACE") * 100;
  ASSERT_GT(score, 0);

  BoardServer server({"--db", db_});
  ASSERT_GT(server.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  const test::ProgramRun sent =
      test::Shell(q(kaldreon) + " --no-config --submit " + q(dir_.path() / "game.rec") + " --board " + url +
                  " --name tester");
  // The exit codes tell the outcomes apart and match those of sysexits.h: 0 verified, 65 refused,
  // 69 no board to be had, 64 wrong usage.
  EXPECT_EQ(sent.code, 0) << sent.output;
  EXPECT_NE(sent.output.find("verified the game: " + std::to_string(score) + " points, level 1, rank 1"),
            std::string::npos)
      << sent.output;

  std::string edited = dir_.Read("game.rec");
  // Replaces eight characters with eight, so only the seed changes. The inputs recorded under seed
  // 3 are then replayed under seed 9, and the game runs differently from the one recorded.
  edited.replace(edited.find(" seed 3\n"), 8, " seed 9\n");
  dir_.Write("edited.rec", test::Recheck(edited));
  const test::ProgramRun refused =
      test::Shell(q(kaldreon) + " --no-config --submit " + q(dir_.path() / "edited.rec") + " --board " + url);
  EXPECT_EQ(refused.code, 65) << refused.output;
  EXPECT_NE(refused.output.find("refused the game: the replay leaves the recorded game"), std::string::npos)
      << refused.output;

  // No board at the address; then one that takes the connection and never answers.
  server.Stop(SIGTERM);
  // The clock covers both runs that follow, the one with no board and the one with a silent board;
  // together they must stay under 25 s.
  const auto started = std::chrono::steady_clock::now();
  const test::ProgramRun down =
      test::Shell(q(kaldreon) + " --no-config --submit " + q(dir_.path() / "game.rec") + " --board " + url);
  EXPECT_EQ(down.code, 69) << down.output;
  EXPECT_NE(down.output.find("cannot be reached"), std::string::npos) << down.output;
  httplib::Server silent;
  std::atomic<bool> answered{false};
  // The 800 pauses of 50 ms make 40 s, longer than the 25 s allowed, so the program can only pass
  // by giving up on its own.
  silent.Post("/api/v1/games", [&](const httplib::Request&, httplib::Response& res) {
    // Forty seconds, or until the test is over.
    for (int i = 0; i < 800 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.status = 202;
  });
  // Binding comes before the thread starts, so the port is known when the program is told where to
  // send.
  const int port = silent.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { silent.listen_after_bind(); });
  const test::ProgramRun slow =
      test::Shell(q(kaldreon) + " --no-config --submit " + q(dir_.path() / "game.rec") +
                  " --board http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(slow.code, 69) << slow.output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25)) << "given up in time";
  // The flag must come first: a handler still in its pauses would otherwise hold up the join for
  // the rest of its forty seconds.
  answered = true;
  silent.stop();
  serving.join();
  const test::ProgramRun none =
      test::Shell(q(kaldreon) + " --no-config --submit " + q(dir_.path() / "game.rec"));
  EXPECT_EQ(none.code, 64) << none.output;
}

// The parameter itself becomes the end of the test's name, as in
// Databases/Board.EachAddressHasItsRateOfSubmissions/sqlite, so one database can be picked with a
// filter. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, Board, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace kal
