// The verifier's own process: a recording is played in a child of the server, never in the server,
// under limits it cannot pass (address space, processor time, no file it could write, the wall
// clock), so that no recording can hold a server for ever, exhaust its memory, or take it down.
// The child is this program again (`--verify-worker`), started by exec: the server's threads are
// never forked with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board/verify.h"

namespace kal {

struct WorkerLimits {
  std::size_t memoryBytes = std::size_t{768} << 20;
  int cpuSeconds = 20;
  int wallSeconds = 30;
};

// Runs the recording in a worker: `program` is this program, `contents` the hosted directories.
Verdict VerifyInWorker(const std::filesystem::path& program,
                       const std::vector<std::filesystem::path>& contents, std::string_view recording,
                       const WorkerLimits& limits);

// The worker's side: the recording on standard input, the verdict on standard output.
int RunWorker(const std::vector<std::filesystem::path>& contents);

// The verdict as the worker writes it, and read back; a verdict that does not read is a refusal.
std::string WriteVerdict(const Verdict& v);
Verdict ReadVerdict(std::string_view text);

}  // namespace kal
