// kaldreon-board: the online board. Submissions come in over HTTP, are played again on the
// headless machine in worker processes, and the games found there go on the board of their content
// and version.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>

#include "board/server.h"
#include "board/worker.h"

namespace {

std::atomic<bool> stopRequested{false};

// A signal handler may do very little, so this one only sets the flag; RunServer's watcher thread
// looks at it every 100 ms and stops the HTTP server from there.
extern "C" void RequestStop(int) {
  stopRequested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  kal::ServerOptions o;
  std::vector<std::string> contents;
  std::string listen = "127.0.0.1:8080";
  bool worker = false;
  CLI::App app{"kaldreon-board: the online board of verified Kaldreon scores", "kaldreon-board"};
  app.add_option("--db", o.db, "the board's database: an SQLite file, or a postgresql:// URL")
      ->type_name("FILE|URL");
  app.add_option("--listen", listen, "the address and port to serve on (default 127.0.0.1:8080; port 0: any)")
      ->type_name("HOST:PORT");
  app.add_option("--content", contents, "a game directory whose games this board verifies (one board each)")
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  app.add_option("--site", o.site, "the browser version's site, served at /play/ for watching entries")
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  app.add_option("--watch", o.watch, "where an entry's watch link points (default /play/)")->type_name("URL");
  app.add_option("--verifiers", o.verifiers, "verifications at once (default: one for each processor)")
      ->check(CLI::Range(1, 256));
  app.add_option(
         "--lease", o.leaseSeconds,
         "seconds a verification holds its submission before another server may take it up (default 60)")
      ->check(CLI::Range(1, 3600));
  app.add_option("--rate", o.submissionsPerMinute, "submissions a minute from one address (default 30)")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--verify-seconds", o.limits.wallSeconds,
                 "the longest one verification may take (default 30)")
      ->check(CLI::Range(1, 600));
  // The empty group keeps the flag out of the help text.
  app.add_flag("--verify-worker", worker, "")->group("");  // the server's own worker process
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Asking for help also arrives as a ParseError: exit() prints the text and returns 0 for it.
    // Other parse errors all become 64, the same code as the usage errors below.
    const int code = app.exit(e);
    return code == 0 ? 0 : 64;
  }
  for (const std::string& c : contents) o.contents.emplace_back(c);
  // Comes before the check for --db, since a worker needs only the contents and never opens the
  // database.
  if (worker) return kal::RunWorker(o.contents);
  if (o.db.empty() || o.contents.empty()) {
    std::cerr << "kaldreon-board: --db and at least one --content are needed\n";
    return 64;
  }
  const std::size_t colon = listen.rfind(':');
  try {
    if (colon == std::string::npos) throw std::invalid_argument(listen);
    o.host = listen.substr(0, colon);
    std::size_t used = 0;
    o.port = std::stoi(listen.substr(colon + 1), &used);
    if (used != listen.size() - colon - 1 || o.port < 0 || o.port > 65535)
      throw std::invalid_argument(listen);
  } catch (const std::exception&) {
    std::cerr << "kaldreon-board: --listen takes HOST:PORT\n";
    return 64;
  }
  o.limits.cpuSeconds = o.limits.wallSeconds;
  // Writing to a connection or pipe whose other end has closed would otherwise end the whole
  // process; now the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  for (const int sig : {SIGINT, SIGTERM}) std::signal(sig, RequestStop);
  std::error_code ec;
  // The link gives the path of the running program whatever argv[0] says; the server hands it to
  // VerifyInWorker for its worker processes.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "kaldreon-board: cannot find its own program for the workers\n";
    return 1;
  }
  return kal::RunServer(o, self, stopRequested);
}
