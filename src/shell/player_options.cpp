#include "shell/player_options.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "content/high_scores.h"
#include "desktop/user_dirs.h"
#include "host/settings/settings_table.h"
#include "machine/exit_status.h"

namespace kal {

namespace {

// A file the content always has: an install is recognised by it.
constexpr const char* kContentProbe = "KALDREON.DAT";

// How long a scripted run waits for the game that holds its table, first without a word and then
// having said so: a scripted run never hangs.
constexpr uint32_t kTableQuietWaitMs = 5000, kTableWaitMs = 55000;

}  // namespace

void AddPlayerOptions(CLI::App& app, PlayerOptions& p) {
  const std::string game(OptionGroupName(OptionGroup::Game)), input(OptionGroupName(OptionGroup::Input));
  app.add_option("--content", p.content,
                 "read the game's content from DIR, keeping the score table in the player's data directory "
                 "(as an installed game does; ./play.sh passes the clone's data/)")
      ->check(CLI::ExistingDirectory)
      ->excludes(p.data)
      ->type_name("DIR")
      ->group(game);
  auto* record = app.add_option("--record", p.record,
                                "record everything the machine feeds the game into FILE, for --replay (a "
                                "recorded game is the best bug report)")
                     ->type_name("FILE")
                     ->group(input);
  app.add_option("--replay", p.replay,
                 "play FILE, made by --record, back: the same game picture for picture, in the window or "
                 "--headless (its adapter, frame rate and seeds are the recording's)")
      ->check(CLI::ExistingFile)
      ->excludes(record)
      ->type_name("FILE")
      ->group(input);
}

int ApplyPlayerOptions(PlayerOptions& p, bool headless, MachineOptions& o, WindowOptions& window) {
  o.userFile = std::string(kScoreFile);

  // Without --data the content comes from --content or from the install beside the program, and
  // the player's table from the player's own directory; with --data DIR everything is in DIR.
  if (p.data == nullptr || p.data->count() == 0) {
    std::filesystem::path content = p.content;
    if (content.empty())
      content = InstalledContentDir(ExecutablePath(), KALDREON_CONTENT_FROM_BIN, kContentProbe);
    if (!content.empty()) {
      o.dataDir = content;
      o.userDir = UserDataDir();
      // A player's directory that is no directory (a link leading nowhere, or to a file) would
      // take no table, and the entry would be lost at the save, after a whole game: it is found
      // here and said before the game, which keeps its table nowhere.
      // (One that cannot be searched is the table's own run-time error, at its first read.)
      std::error_code seen, what;
      const auto link = std::filesystem::symlink_status(o.userDir, seen);
      const auto target = std::filesystem::status(o.userDir, what);
      if (!o.userDir.empty() && p.replay.empty() && !seen &&
          link.type() != std::filesystem::file_type::not_found &&
          (what ? what == std::errc::no_such_file_or_directory : !std::filesystem::is_directory(target))) {
        const bool leads = target.type() != std::filesystem::file_type::not_found;
        std::cerr << kProgramName << ": " << o.userDir.string() << " is "
                  << (!std::filesystem::is_symlink(link) ? "not a directory"
                      : leads                            ? "a link to a file"
                                                         : "a link that leads nowhere")
                  << ": the score table is kept nowhere (this run's entries go with it)\n";
        o.userDir.clear();
        o.keepNothing = true;
      } else if (o.userDir.empty() && p.replay.empty()) {
        // The content is never the player's to write: a table with nowhere to live is this
        // run's alone.
        std::cerr << kProgramName
                  << ": neither XDG_DATA_HOME nor HOME is set: the score table is kept nowhere "
                     "(this run's entries go with it)\n";
        o.keepNothing = true;
      }
    }
  }
  o.picturesDir = UserPicturesDir();
  if (o.picturesDir.empty()) o.picturesDir = o.userDir.empty() ? o.dataDir : o.userDir;

  if (!p.replay.empty()) {
    try {
      p.loaded = ReadReplayFile(p.replay, kProgramVersion);
    } catch (const ReplayError& e) {
      std::cerr << kProgramName << ": " << p.replay << ": " << e.message << "\n";
      return kExitReplayUnusable;
    }
    o.hercules = p.loaded->hercules;
    o.fps = p.loaded->fps;
  }
  // A window keeps the headless machine's clock while it records or replays, so the run is the
  // same on either.
  window.steadyClock = !headless && (!p.record.empty() || !p.replay.empty());
  return 0;
}

int StartPlayerRun(PlayerOptions& p, bool headless, MachineHost& machine) {
  if (p.loaded) {
    try {
      machine.LoadReplay(std::move(*p.loaded));
    } catch (const ReplayError& e) {
      std::cerr << kProgramName << ": " << p.replay << ": " << e.message << "\n";
      return kExitReplayUnusable;
    }
  }
  // A player is told at once. A scripted run waits its turn: a short while without a word (other
  // scripted runs end soon), then it says so, and it waits only so long.
  TableLock lock = machine.LockPlayersTable(headless ? kTableQuietWaitMs : 0);
  if (lock == TableLock::Busy && headless) {
    std::cerr << kProgramName << ": another game is running on this score table; waiting up to "
              << kTableWaitMs / 1000 << " s more for it to end\n";
    lock = machine.LockPlayersTable(kTableWaitMs);
  }
  if (lock == TableLock::Busy) {
    std::cerr << kProgramName << ": another game is running on this score table" << (headless ? " still" : "")
              << "; only one may keep it at a time\n";
    return kExitTableInUse;
  }
  if (!p.record.empty() && !machine.StartRecording(p.record, kProgramVersion)) {
    std::cerr << kProgramName << ": --record: " << p.record
              << " cannot be written (a regular file is needed)\n";
    return kExitCaptureFailed;
  }
  return 0;
}

}  // namespace kal
