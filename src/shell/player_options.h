// The command line's options around the game for its player: where the content and the player's
// own files are, recordings and replays.
// main.cpp adds them to its command line and applies them once it is parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host/window_options.h"
#include "machine/machine_host.h"
#include "machine/record/replay.h"
#include "shell/program_version.h"

namespace kal {

struct PlayerOptions {
  std::string content;          // --content DIR
  std::string record;           // --record FILE
  std::string replay;           // --replay FILE
  CLI::Option* data = nullptr;  // --data, whether it was given
  std::optional<Replay> loaded;
};

void AddPlayerOptions(CLI::App& app, PlayerOptions& p);

// Fills in the machine's and the window's options from the player's (a replay sets the adapter and
// the frame rate it was recorded with). Returns 0, or the exit status after a message on standard
// error.
int ApplyPlayerOptions(PlayerOptions& p, bool headless, MachineOptions& options, WindowOptions& window);

// Loads the replay, takes the player's table for the run (a window refuses to start on a table
// another game holds, status 75; a headless run waits for it) and starts the recording, on the
// machine about to run. Returns 0, or the exit status after a message.
int StartPlayerRun(PlayerOptions& p, bool headless, MachineHost& machine);

}  // namespace kal
