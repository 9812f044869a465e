// The board's server: the HTTP API and page over one store, and the verifiers that empty the
// queue in worker processes.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "board/worker.h"

namespace kal {

struct ServerOptions {
  std::string db;
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port (the one taken is printed)
  std::vector<std::filesystem::path> contents;
  std::filesystem::path site;     // the browser version, served at /play/ when given
  std::string watch = "/play/";   // where an entry's "watch" link points
  int verifiers = 0;              // 0: one for each processor
  int leaseSeconds = 60;          // a claim that outlives this goes to the next server
  int submissionsPerMinute = 30;  // per address
  WorkerLimits limits;
};

// Serves until `stop` is set (from a signal). Prints "listening on HOST:PORT" once it does;
// returns the program's exit status.
int RunServer(const ServerOptions& options, const std::filesystem::path& program,
              const std::atomic<bool>& stop);

}  // namespace kal
