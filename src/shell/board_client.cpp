// The player's side of the online board: --submit, and the one way a game reaches the board's
// HTTP, which lives in a module loaded the first time a game is sent. Linked into the program,
// cpp-httplib and OpenSSL beneath it cost every start-up a few milliseconds before the first
// picture (their libraries mapped and bound, OpenSSL set up) for a board most runs never use.
#include "shell/board_client.h"

#include <dlfcn.h>

#include <iostream>

#include "desktop/user_dirs.h"
#include "machine/exit_status.h"
#include "machine/record/host_file.h"
#include "shell/board_limits.h"

namespace kal {

namespace {

constexpr std::size_t kMaxSent = kMaxRecordingInMemory;  // the most a board takes

// The module's file: beside the program (the build tree), else where an installed program's
// modules are, from the program's folder.
std::filesystem::path BoardHttpModule() {
  const std::filesystem::path exe = ExecutablePath();
  if (exe.empty()) return {};
  const std::filesystem::path dir = exe.parent_path();
  std::error_code ec;
  if (std::filesystem::is_regular_file(dir / kBoardHttpModule, ec)) return dir / kBoardHttpModule;
  return (dir / KALDREON_MODULES_FROM_BIN / kBoardHttpModule).lexically_normal();
}

struct BoardHttp {
  SendToBoardFn* send = nullptr;
  std::string why;  // what kept it from loading
};

// Loaded once, by the first sender, and kept for the rest of the run.
const BoardHttp& LoadBoardHttp() {
  static const BoardHttp http = [] {
    BoardHttp h;
    const std::filesystem::path file = BoardHttpModule();
    void* module = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      h.why = error != nullptr ? error : "the program's own folder cannot be read";
      return h;
    }
    using Entry = SendToBoardFn*();
    auto* entry = reinterpret_cast<Entry*>(dlsym(module, "KaldreonBoardHttp"));
    if (entry == nullptr) {
      h.why = file.string() + " is not the board's client";
      return h;
    }
    h.send = entry();
    return h;
  }();
  return http;
}

}  // namespace

BoardAnswer SendToBoard(std::string_view board, const std::string& recording, std::string_view name,
                        std::chrono::seconds wait, const std::atomic<bool>* cancel) {
  const BoardHttp& http = LoadBoardHttp();
  if (http.send == nullptr)
    return {BoardAnswer::State::Unreachable, "the board's client cannot be loaded: " + http.why};
  return http.send(board, recording, name, wait, cancel);
}

int SubmitRecordingFile(std::string_view board, const std::filesystem::path& file, std::string_view name) {
  std::string recording;
  const HostRead read = ReadHostFile(file, kMaxSent, recording);
  if (read != HostRead::Ok) {
    std::cerr << kProgramName << ": " << file.string() << ": " << HostReadReason(read, kMaxSent) << "\n";
    return kExitReplayUnusable;
  }
  const BoardAnswer a = SendToBoard(board, recording, name, std::chrono::seconds(60));
  (a.state == BoardAnswer::State::Verified ? std::cout : std::cerr) << kProgramName << ": " << a.line << "\n";
  switch (a.state) {
    case BoardAnswer::State::Verified:
      return kExitOk;
    case BoardAnswer::State::Refused:
      return kExitReplayUnusable;
    default:
      return kExitBoardUnavailable;
  }
}

}  // namespace kal
