// Verification: a recording played again on the headless machine against a content the board
// hosts, and every game of that run taken from the run itself. Nothing the sender claims about a
// result is believed; the recording is only the input the game was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/content.h"
#include "shell/board_limits.h"

namespace kal {

// The most a submitted recording may be: as much as a run the game keeps for the board.
inline constexpr std::size_t kMaxRecordingBytes = kMaxRecordingInMemory;

struct PlayedGame {
  uint32_t points = 0;  // as the game shows them: its score in hundreds, times 100
  int level = 0;        // reached; above the last level when the game was won
  bool won = false;
  uint64_t endFrame = 0;  // the machine's frame count when the game was over
  std::string typed;      // the name typed at the prompt, without its padding; empty if none
};

struct Verdict {
  bool verified = false;
  std::string reason;   // why not
  std::string content;  // the content's id
  std::vector<PlayedGame> games;
};

struct VerifyLimits {
  uint64_t maxMachineUs = 6ull * 3600 * 1000000;  // a recording longer than this is refused unplayed
};

// The program version this board verifies with: its own.
std::string_view BoardGameVersion();

// Plays the recording on a fresh headless machine. Runs the game in this process: the server
// calls it only in a worker process of its own (worker.h), which the limits there bound.
Verdict VerifyRecording(std::string_view recording, const std::vector<HostedContent>& hosted,
                        const VerifyLimits& limits = {});

}  // namespace kal
