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

// Sends the recording and waits up to `wait` for the board's verdict (Waiting when it has not come
// by then). `name` is what the board shows where no name was typed at the prompt. Stops early,
// Waiting, when `cancel` is set.
BoardAnswer SendToBoard(std::string_view board, const std::string& recording, std::string_view name,
                        std::chrono::seconds wait, const std::atomic<bool>* cancel = nullptr);

// kaldreon --submit FILE: sends a recording made earlier; 0 when the board verified it, the
// replay status when it refused it, kExitBoardUnavailable when it could not be reached or did not
// answer in time.
int SubmitRecordingFile(std::string_view board, const std::filesystem::path& file, std::string_view name);

}  // namespace kal
