// The program's entry: the machine's command line over its settings file, the choice of machine (a
// window, or headless on a virtual clock), the input script, and the run of the game on it. The
// game itself reads no options.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>

#include "desktop/settings_keeper.h"
#include "host/sdl/sdl_machine.h"
#include "machine/exit_status.h"
#include "machine/headless/headless_machine.h"
#include "machine/record/capture_file.h"
#include "shell/config_options.h"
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

  CLI::App app{"Kaldreon: a two-colour arcade shoot-'em-up on an emulated DOS PC."};
  app.set_version_flag("--version", std::string(kal::kProgramVersion));
  kal::PlayerOptions player;
  player.data = app.add_option("--data", dataDir,
                               "a game directory of your own, score table included (default: the installed "
                               "content, else the current directory)")
                    ->check(CLI::ExistingDirectory);
  app.add_flag("--hercules,!--cga", options.hercules,
               "emulate a Hercules monochrome adapter (720x348), or the colour adapter (640x200)");
  app.add_option(
         "--fps", options.fps,
         "the game's speed, in frames per second (default 60): the game counts its speeds and time-outs "
         "in frames, so at 120 everything moves twice as fast and a level lasts half as long")
      ->check(CLI::Range(1, 1000));
  auto* seedOption = app.add_option("--seed", seed, "fix the random seed (default: from the clock)")
                         ->check(
                             [](const std::string& value) {
                               // An empty word would convert to 0: a seed nobody asked for.
                               return value.empty() ? std::string("needs a number") : std::string();
                             },
                             "");
  app.add_option("--scale", window.scale, "window size as a multiple of the base size")
      ->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen,!--windowed", window.fullscreen, "start in fullscreen, or in a window");
  std::string scaleMode;
  app.add_option("--scale-mode", scaleMode, "sharp (the 4:3 shape, the default) or integer (whole multiples)")
      ->check(CLI::IsMember({"sharp", "integer"}));
  app.add_option("--volume", options.volume, "sound volume, 0 to 100 (default 100)")
      ->check(CLI::Range(0, 100));
  std::string configFile;
  bool noConfig = false;
  auto* configOption = app.add_option("--config", configFile, "read and keep the machine's settings in FILE");
  app.add_flag("--no-config", noConfig, "read no settings file and keep nothing")->excludes(configOption);
  app.add_flag("--headless", headless, "no window and no audio device: a virtual clock, as fast as it can");
  app.add_option("--script", script, "drive the machine from an input script")->check(CLI::ExistingFile);
  app.add_option("--wav", wav, "record the speaker output of the whole run as a 48 kHz mono WAV");
  kal::AddPlayerOptions(app, player);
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
  const auto given = [&app](const char* name) {
    const CLI::Option* o = app.get_option_no_throw(name);
    return o != nullptr && o->count() > 0;
  };
  const kal::SettingsSource settings = kal::LoadSettings(configFile, noConfig, std::cerr);
  kal::ApplySettings(settings.onDisk,
                     {.volume = given("--volume"),
                      .fullscreen = given("--fullscreen"),
                      .scaleMode = given("--scale-mode"),
                      .colour = given("--colour"),
                      .pauseOnFocusLoss = given("--no-pause-on-focus-loss"),
                      .adapter = given("--hercules")},
                     options, window);
  if (given("--scale-mode")) kal::ParseScaleMode(scaleMode, window.scaleMode);
  options.dataDir = dataDir;
  options.wavPath = wav;
  options.keepSpeakerLog = headless || !wav.empty();
  if (*seedOption) options.seed = seed;
  options.closeRequest = &closeRequested;
  if (const int code = kal::ApplyPlayerOptions(player, headless, options, window)) return code;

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
    return 1;
  }

  int code = kal::RunProgram(*machine);
  // A replay that left its recording is no proof of anything: it fails, whatever its end said.
  if (machine->ReplayDiverged()) code = kal::kExitReplayUnusable;
  // The recording of a run that ended well must be whole too; a failure the run ended with stands.
  if (!machine->SaveRecording() && code == 0) code = kal::kExitCaptureFailed;
  machine.reset();
  std::cout.flush();
  return code;
}
