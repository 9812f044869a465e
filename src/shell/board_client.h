// The player's side of the online board: a recorded game sent to the board's address, and the
// board's answer (the game's place, or why it was refused). Only ever called off the game's own
// thread or outside a run: a board that is slow or down never holds up a frame.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace kal {

struct BoardAnswer {
  enum class State : uint8_t { Verified, Refused, Unreachable, Waiting };
  State state = State::Unreachable;
  std::string line;  // one line for the player: the rank, or the reason
};

// SendToBoard's work, in the board's HTTP module (board_http.cpp), which the program loads the
// first time a game is sent; kBoardHttpModule is its file, beside the program or among an
// installed program's modules (KALDREON_MODULES_FROM_BIN from the program's folder).
using SendToBoardFn = BoardAnswer(std::string_view board, const std::string& recording, std::string_view name,
                                  std::chrono::seconds wait, const std::atomic<bool>* cancel);
inline constexpr const char* kBoardHttpModule = "kaldreon-board-http.so";

// Sends the recording and waits up to `wait` for the board's verdict (Waiting when it has not come
// by then). `name` is what the board shows where no name was typed at the prompt. Stops early,
// Waiting, when `cancel` is set. Unreachable, saying why, when the board's HTTP module cannot be
// loaded.
BoardAnswer SendToBoard(std::string_view board, const std::string& recording, std::string_view name,
                        std::chrono::seconds wait, const std::atomic<bool>* cancel = nullptr);

// kaldreon --submit FILE: sends a recording made earlier; 0 when the board verified it, the
// replay status when it refused it, kExitBoardUnavailable when it could not be reached or did not
// answer in time.
int SubmitRecordingFile(std::string_view board, const std::filesystem::path& file, std::string_view name);

}  // namespace kal
