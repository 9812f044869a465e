// The program's entry: the machine's command line over its settings file, the choice of machine (a
// window, or headless on a virtual clock), the input script, and the run of the game on it. The
// game itself reads no options.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/settings_keeper.h"
#include "host/sdl/sdl_machine.h"
#include "host/settings/settings_table.h"
#include "machine/exit_status.h"
#include "machine/headless/headless_machine.h"
#include "machine/record/capture_file.h"
#include "shell/board_client.h"
#include "shell/board_offer.h"
#include "shell/config_options.h"
#include "shell/help_text.h"
#include "shell/player_options.h"
#include "shell/run_game.h"

namespace {

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT are the player closing the window: the
// machine takes the request at its next call and the game quits as it always does, a save under
// way finished first. A signal handler can reach nothing else.
std::atomic<bool> closeRequested{false};

extern "C" void RequestClose(int) {
  closeRequested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write must fail and be reported (run-time error 101, a capture that
  // cannot be written), not kill the program by SIGXFSZ without a word; a standard output nobody
  // reads any more (| head -c0) loses the farewell, not the recordings.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // From the first moment: a stop that comes while the machine is still being made is taken at
  // its first call like any other.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, RequestClose);
  kal::MachineOptions options;
  kal::WindowOptions window;
  bool headless = false;
  std::string script;
  std::string dataDir = ".";
  std::string wav;
  uint32_t seed = 0;

  CLI::App app{
      "Kaldreon: a two-colour arcade shoot-'em-up on an emulated DOS PC. The game itself takes no "
      "arguments; the options configure the machine it runs on.",
      std::string(kal::kProgramName)};
  const auto group = [](kal::OptionGroup g) { return std::string(kal::OptionGroupName(g)); };
  app.set_help_flag("--help", "print this help and exit")->group(group(kal::OptionGroup::Information));
  app.set_version_flag("--version", std::string(kal::kProgramVersion), "print the program's version and exit")
      ->group(group(kal::OptionGroup::Information));
  kal::PlayerOptions player;
  player.data = app.add_option("--data", dataDir,
                               "a game directory of your own, score table included (default: the installed "
                               "content, else the current directory)")
                    ->check(CLI::ExistingDirectory)
                    ->type_name("DIR")
                    ->group(group(kal::OptionGroup::Game));
  int fps = kal::kDefaultFrameRate;
  auto* fpsOption =
      app.add_option(
             "--fps", fps,
             "the game's speed, in frames per second (default 60): the game counts its speeds and time-outs "
             "in frames, so at 120 everything moves twice as fast and a level lasts half as long; given, it "
             "wins over --speed")
          ->check(CLI::Range(1, 1000))
          ->type_name("N")
          ->group(group(kal::OptionGroup::Game));
  auto* seedOption = app.add_option("--seed", seed, "fix the random seed (default: from the clock)")
                         ->check(
                             [](const std::string& value) {
                               // An empty word would convert to 0: a seed nobody asked for.
                               return value.empty() ? std::string("needs a number") : std::string();
                             },
                             "")
                         ->type_name("N")
                         ->group(group(kal::OptionGroup::Game));
  app.add_option("--scale", window.scale,
                 "a window of N times 640x480 (720x540 with --hercules), 1 to 16 (default: the window as you "
                 "left it, else the largest 4:3 window that fits the desktop)")
      ->check(CLI::Range(1, 16))
      ->type_name("N")
      ->group(group(kal::OptionGroup::Window));
  // Every key of the settings file that has an option: --volume, --fullscreen, --colour ...
  kal::SettingOptions settingOptions;
  kal::AddSettingOptions(app, settingOptions);
  std::string configFile;
  bool noConfig = false;
  auto* configOption =
      app.add_option("--config", configFile,
                     "read the settings from FILE, and keep the window's changes there, instead "
                     "of $XDG_CONFIG_HOME/kaldreon/kaldreon.conf")
          ->type_name("FILE")
          ->group(group(kal::OptionGroup::Settings));
  app.add_flag("--no-config", noConfig, "read no settings file and keep nothing")
      ->excludes(configOption)
      ->group(group(kal::OptionGroup::Settings));
  app.add_flag("--headless", headless, "no window and no audio device: a virtual clock, as fast as it can")
      ->group(group(kal::OptionGroup::Input));
  app.add_option("--script", script, "drive the machine from an input script")
      ->check(CLI::ExistingFile)
      ->type_name("FILE")
      ->group(group(kal::OptionGroup::Input));
  app.add_option("--wav", wav, "record the speaker output of the whole run as a 48 kHz mono WAV")
      ->type_name("FILE")
      ->group(group(kal::OptionGroup::Sound));
  kal::AddPlayerOptions(app, player);
  std::string submit, boardName = "PLAYER";
  app.add_option("--submit", submit,
                 "send FILE, a recording, to the online board (--board or the settings file's board), "
                 "show its answer and exit; the game is not started")
      ->check(CLI::ExistingFile)
      ->type_name("FILE")
      ->group(group(kal::OptionGroup::Input));
  app.add_option("--name", boardName,
                 "the name the board shows for a game sent with --submit where none was typed at the "
                 "game's prompt (default PLAYER)")
      ->type_name("NAME")
      ->group(group(kal::OptionGroup::Input));
  app.formatter_fn([&group](const CLI::App* a, std::string, CLI::AppFormatMode) {
    std::vector<std::string> groups;
    for (const kal::OptionGroup g :
         {kal::OptionGroup::Game, kal::OptionGroup::Window, kal::OptionGroup::Sound, kal::OptionGroup::Input,
          kal::OptionGroup::Settings, kal::OptionGroup::Information})
      groups.push_back(group(g));
    const auto status = [](int code) { return std::to_string(code); };
    return kal::HelpText(
        *a, groups,
        "Options given here win over the settings file for their run and are never written "
        "into it. Exit status: " +
            status(kal::kExitOk) + " after a normal end, " + status(kal::kExitNoMachine) +
            " when the machine cannot start (no display), " + status(kal::kExitUsage) +
            " for a wrong command line or input script, " + status(kal::kExitReplayUnusable) +
            " for a recording that cannot be played (or one the online board refused), " +
            status(kal::kExitBoardUnavailable) + " for an online board that cannot be reached, " +
            status(kal::kExitCaptureFailed) + " for a capture that cannot be written, " +
            status(kal::kExitTableInUse) + " for a window started on a score table another game holds, " +
            status(kal::kExitTimedOut) +
            " for a headless run that timed out, the DOS error number on a file error. See " +
            std::string(kal::kProgramName) + "(6).");
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);  // help and version on standard output, errors on standard error
    return code == 0 ? 0 : kal::kExitUsage;
  }
  // A recording that could not be written is known before the run, not after it.
  if (!wav.empty() && !kal::CaptureFile::CanCreate(wav)) {
    std::cerr << kal::kProgramName << ": cannot write " << wav << "\n";
    return kal::kExitCaptureFailed;
  }
  const kal::SettingsSource settings = kal::LoadSettings(configFile, noConfig, std::cerr);
  kal::Settings run = kal::RunSettings(settings.onDisk, settingOptions);
  if (!submit.empty()) {
    if (!run.board) {
      std::cerr << kal::kProgramName
                << ": --submit needs a board: --board URL, or board = URL in the settings file\n";
      return kal::kExitUsage;
    }
    return kal::SubmitRecordingFile(*run.board, submit, boardName);
  }
  // The file's map was checked as it was read; the command line's is checked here, the same way.
  if (const auto why = kal::RefuseUnplayableKeys(run.keys))
    std::cerr << kal::kProgramName << ": --keys: " << *why << "\n";
  kal::ApplySettings(run, options, window);
  if (*fpsOption) options.fps = fps;  // a frame rate named outright wins over the speed
  options.dataDir = dataDir;
  options.wavPath = wav;
  // Every speaker change is kept only for the WAV file asked for: a long run keeps nothing else.
  options.keepSpeakerLog = !wav.empty();
  if (*seedOption) options.seed = seed;
  options.closeRequest = &closeRequested;
  if (const int code = kal::ApplyPlayerOptions(player, headless, options, window)) return code;
  // With a board set, a player's window records the run in memory, so that any game of it can be
  // sent after it is over (on the headless machine's clock, as any recording is made).
  const bool offerGames = run.board && !headless && player.record.empty() && player.replay.empty();
  if (offerGames) window.steadyClock = true;

  // Only the player's window keeps what changes in it; a headless run never writes the file.
  std::unique_ptr<kal::SettingsKeeper> keeper;
  if (!headless && !settings.file.empty())
    keeper = std::make_unique<kal::SettingsKeeper>(settings.file, settings.onDisk);
  std::unique_ptr<kal::MachineHost> machine;
  try {
    if (headless) {
      machine = std::make_unique<kal::HeadlessMachine>(options);
      machine->SetShotsFromScriptOnly(true);
      // Without a script the run still ends, 60 s of machine time after the start.
      if (script.empty()) machine->LoadInputScript("");
    } else {
      machine = std::make_unique<kal::SdlMachine>(options, window, keeper.get());
    }
    if (!script.empty()) machine->LoadInputScriptFile(script);
    if (const int code = kal::StartPlayerRun(player, headless, *machine)) return code;
  } catch (const kal::ScriptError& e) {
    std::cerr << kal::kProgramName << ": " << script;
    if (e.line > 0) std::cerr << " line " << e.line;
    std::cerr << ": " << e.message << "\n";
    return kal::kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << kal::kProgramName << ": cannot start the machine: " << e.what() << "\n";
    return kal::kExitNoMachine;
  }

  std::unique_ptr<kal::BoardOffer> offer;
  if (offerGames) {
    machine->StartRecordingInMemory(kal::kProgramVersion, kal::kMaxRecordingInMemory);
    offer = std::make_unique<kal::BoardOffer>(*machine, *run.board, boardName);
    static_cast<kal::SdlMachine&>(*machine).SetGameSender(offer.get());
  }
  int code = kal::RunProgram(*machine, offer.get());
  // A replay that left its recording is no proof of anything: it fails, whatever its end said.
  if (machine->ReplayDiverged()) code = kal::kExitReplayUnusable;
  // The recording of a run that ended well must be whole too; a failure the run ended with stands.
  if (!machine->SaveRecording() && code == 0) code = kal::kExitCaptureFailed;
  machine.reset();
  std::cout.flush();
  return code;
}
