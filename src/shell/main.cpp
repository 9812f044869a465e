// The program's entry: the machine's command line, the choice of machine (a window, or headless on a
// virtual clock), the input script, and the run of the game on it. The game itself reads no options.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>

#include "machine/headless/headless_machine.h"
#include "machine/sdl/sdl_machine.h"
#include "shell/player_options.h"
#include "shell/run_game.h"

namespace {

constexpr int kUsageError = 64;  // a wrong option or value, or a script that does not parse

// SIGINT and SIGTERM are the player closing the window: the machine takes the request at its next
// call and the game quits as it always does. A signal handler can reach nothing else.
std::atomic<bool> closeRequested{false};

extern "C" void RequestClose(int) {
  closeRequested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  kal::MachineOptions options;
  bool headless = false;
  std::string script;
  std::string dataDir = ".";
  std::string wav;
  uint32_t seed = 0;

  CLI::App app{"Kaldreon: a two-colour arcade shoot-'em-up on an emulated DOS PC."};
  app.set_version_flag("--version", std::string(kal::kProgramVersion));
  kal::PlayerOptions player;
  player.data = app.add_option("--data", dataDir,
                               "a game directory of your own, score table included (default: the installed "
                               "content, else the current directory)")
                    ->check(CLI::ExistingDirectory);
  app.add_flag("--hercules", options.hercules, "emulate a Hercules monochrome adapter (720x348)");
  app.add_option(
         "--fps", options.fps,
         "the game's speed, in frames per second (default 60): the game counts its speeds and time-outs "
         "in frames, so at 120 everything moves twice as fast and a level lasts half as long")
      ->check(CLI::Range(1, 1000));
  auto* seedOption = app.add_option("--seed", seed, "fix the random seed (default: from the clock)");
  app.add_option("--scale", options.scale, "window size as a multiple of the base size")
      ->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen");
  app.add_flag("--headless", headless, "no window and no audio device: a virtual clock, as fast as it can");
  app.add_option("--script", script, "drive the machine from an input script")->check(CLI::ExistingFile);
  app.add_option("--wav", wav, "record the speaker output of the whole run as a 48 kHz mono WAV");
  kal::AddPlayerOptions(app, player);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);  // help and version on standard output, errors on standard error
    return code == 0 ? 0 : kUsageError;
  }
  options.dataDir = dataDir;
  options.wavPath = wav;
  options.keepSpeakerLog = headless || !wav.empty();
  if (*seedOption) options.seed = seed;
  options.closeRequest = &closeRequested;
  if (const int code = kal::ApplyPlayerOptions(player, headless, options)) return code;

  std::unique_ptr<kal::MachineHost> machine;
  try {
    if (headless) {
      machine = std::make_unique<kal::HeadlessMachine>(options);
      machine->SetShotsFromScriptOnly(true);
      // Without a script the run still ends, 60 s of machine time after the start.
      if (script.empty()) machine->LoadInputScript("");
    } else {
      machine = std::make_unique<kal::SdlMachine>(options);
    }
    if (!script.empty()) machine->LoadInputScriptFile(script);
    if (const int code = kal::StartPlayerRun(player, *machine)) return code;
  } catch (const kal::ScriptError& e) {
    std::cerr << "kaldreon: " << script;
    if (e.line > 0) std::cerr << " line " << e.line;
    std::cerr << ": " << e.message << "\n";
    return kUsageError;
  } catch (const std::exception& e) {
    std::cerr << "kaldreon: cannot start the machine: " << e.what() << "\n";
    return 1;
  }

  std::signal(SIGINT, RequestClose);
  std::signal(SIGTERM, RequestClose);
  const int code = kal::RunProgram(*machine);
  machine.reset();  // the recording is written as the machine goes
  std::cout.flush();
  return code;
}
