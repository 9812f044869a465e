// kaldreon-board-load: many players sending their games to one board at once, on loopback. Records
// N distinct games on the headless machine (each its own seed), starts a kaldreon-board of its
// own on SQLite, sends the games from C concurrent clients and waits until every one is decided.
// Fails when a game is lost (never decided, or not verified), doubled (two ids for one game, or
// an entry twice), or when the run goes past its time. Prints what a board operator asks:
// verified games a second (and per verifier, one processor each), the time from sending to
// verified (p50, p99), and the memory of the server and of its workers.
//
//   build/kaldreon-board-load [--games N] [--clients C] [--verifiers V] [--play-seconds P]
//                             [--max-seconds S]
// (defaults 2000 games of 6 s of play each, 50 clients, 4 verifiers, 600 s at most)
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "board/board_fixture.h"
#include "board/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long Kilobytes(const std::string& statusFile, const char* field) {
  std::ifstream f(statusFile);
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// Every thread's children: the workers are started from the verifiers' threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "children");
    for (pid_t c; f >> c;) out.push_back(c);
  }
  return out;
}

std::string Field(const std::string& body, const std::string& key) {
  const std::size_t at = body.find("\"" + key + "\": ");
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size() + 4, to = from;
  if (body[from] == '"')
    to = body.find('"', ++from);
  else
    while (to < body.size() && body[to] >= '0' && body[to] <= '9') ++to;
  return body.substr(from, to - from);
}

}  // namespace

int main(int argc, char** argv) {
  int games = 2000, clients = 50, verifiers = 4, maxSeconds = 600, playMs = 6000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--games")
      games = v;
    else if (a == "--clients")
      clients = v;
    else if (a == "--verifiers")
      verifiers = v;
    else if (a == "--max-seconds")
      maxSeconds = v;
    else if (a == "--play-seconds")
      playMs = v * 1000;
    else
      return 64;
  }
  if (games < 1 || clients < 1 || verifiers < 1) return 64;
  const auto deadline = Clock::now() + std::chrono::seconds(maxSeconds);

  // The games, each its own seed: distinct recordings of distinct games.
  std::vector<std::string> recordings(static_cast<std::size_t>(games));
  {
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    const std::string script = kal::test::PlayScript(playMs, "");
    for (int t = 0; t < verifiers; ++t)
      makers.emplace_back([&] {
        for (int i; (i = next++) < games;)
          recordings[static_cast<std::size_t>(i)] =
              kal::test::Record(script, static_cast<uint32_t>(1000 + i)).recording;
      });
    for (std::thread& t : makers) t.join();
  }
  std::size_t bytes = 0;
  for (const std::string& r : recordings) {
    if (r.empty()) {
      std::cerr << "a game could not be recorded\n";
      return 1;
    }
    bytes += r.size();
  }

  kal::test::TempDir dir;
  const std::string db = (dir.path() / "board.sqlite").string();
  const fs::path board = fs::path(argv[0]).parent_path() / "kaldreon-board";
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t server = fork();
  if (server == 0) {
    dup2(out[1], 1);
    close(out[0]);
    const std::string v = std::to_string(verifiers);
    execl(board.c_str(), board.c_str(), "--db", db.c_str(), "--listen", "127.0.0.1:0", "--content",
          kal::test::kShippedContent.c_str(), "--verifiers", v.c_str(), "--rate", "1000000", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string said;
  for (char c; read(out[0], &c, 1) == 1 && c != '\n';) said += c;
  close(out[0]);
  const std::size_t colon = said.rfind(':');
  if (!said.starts_with("listening on ") || colon == std::string::npos) {
    std::cerr << "the board did not start\n";
    return 1;
  }
  const int port = std::stoi(said.substr(colon + 1));

  // Memory, sampled while the board works.
  std::atomic<bool> done{false};
  long serverPeakKb = 0, workersPeakKb = 0;
  std::thread sampler([&] {
    while (!done) {
      serverPeakKb =
          std::max(serverPeakKb, Kilobytes("/proc/" + std::to_string(server) + "/status", "VmRSS:"));
      long workers = 0;
      for (const pid_t c : ChildrenOf(server))
        workers = std::max(workers, Kilobytes("/proc/" + std::to_string(c) + "/status", "VmRSS:"));
      workersPeakKb = std::max(workersPeakKb, workers);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::vector<std::string> ids(static_cast<std::size_t>(games));
  std::vector<double> latency(static_cast<std::size_t>(games), -1);
  std::atomic<int> next{0}, lost{0};
  std::mutex failures;
  const auto started = Clock::now();
  std::vector<std::thread> players;
  for (int c = 0; c < clients; ++c)
    players.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      for (int i; (i = next++) < games;) {
        const auto sent = Clock::now();
        // A connection the server closed under a keep-alive is tried again: a submission is the
        // same one however often it is sent.
        httplib::Result r = client.Post("/api/v1/games?name=PILOT", recordings[static_cast<std::size_t>(i)],
                                        "application/octet-stream");
        for (int again = 0; !r && again < 5; ++again)
          r = client.Post("/api/v1/games?name=PILOT", recordings[static_cast<std::size_t>(i)],
                          "application/octet-stream");
        if (!r || r->status != 202) {
          std::lock_guard lock(failures);
          std::cerr << "game " << i << " not taken: " << (r ? r->body : httplib::to_string(r.error()))
                    << "\n";
          ++lost;
          continue;
        }
        const std::string id = Field(r->body, "id");
        ids[static_cast<std::size_t>(i)] = id;
        for (;;) {
          const auto s = client.Get("/api/v1/games/" + id);
          const std::string state = s ? Field(s->body, "state") : "";
          if (state == "verified") {
            latency[static_cast<std::size_t>(i)] = std::chrono::duration<double>(Clock::now() - sent).count();
            break;
          }
          if (state == "refused" || Clock::now() > deadline) {
            std::lock_guard lock(failures);
            std::cerr << "game " << i << " (" << id << ") " << (s ? s->body : "no answer") << "\n";
            ++lost;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  for (std::thread& t : players) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  done = true;
  sampler.join();
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);

  // Nothing doubled: one id a game, one entry a game.
  const std::set<std::string> distinct(ids.begin(), ids.end());
  auto store = kal::OpenSqliteStore(db);
  std::size_t entries = 0;
  for (const kal::BoardKey& k : store->Boards()) entries += store->Top(k, games + 1).size();
  const bool doubled = distinct.size() != static_cast<std::size_t>(games) ||
                       entries != static_cast<std::size_t>(games) ||
                       store->Count(kal::SubmissionState::Verified) != games;

  std::vector<double> times;
  for (const double t : latency)
    if (t >= 0) times.push_back(t);
  std::sort(times.begin(), times.end());
  const auto pct = [&](double p) {
    return times.empty() ? 0.0
                         : times[std::min(times.size() - 1,
                                          static_cast<std::size_t>(p * static_cast<double>(times.size())))];
  };
  std::printf("games %d of %d s (%.1f KB a recording), clients %d, verifiers %d\n", games, playMs / 1000,
              static_cast<double>(bytes) / games / 1024.0, clients, verifiers);
  std::printf("verified %zu in %.2f s: %.1f a second, %.1f a second per verifier\n", times.size(), seconds,
              static_cast<double>(times.size()) / seconds,
              static_cast<double>(times.size()) / seconds / verifiers);
  std::printf("time to verified: p50 %.0f ms, p99 %.0f ms\n", pct(0.50) * 1000, pct(0.99) * 1000);
  std::printf("memory: server %.1f MB at most, a worker %.1f MB at most\n",
              static_cast<double>(serverPeakKb) / 1024.0, static_cast<double>(workersPeakKb) / 1024.0);
  std::printf("lost %d, entries %zu, ids %zu: %s\n", lost.load(), entries, distinct.size(),
              lost == 0 && !doubled ? "nothing lost, nothing doubled" : "FAILED");
  return lost == 0 && !doubled ? 0 : 1;
}
