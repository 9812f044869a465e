// The browser's entry, beside the program's own main: the machine's options as the page passes
// them (--seed N, --script FILE, --replay FILE (a board entry's recording, which the page fetched
// as data), --board (a board is set: the run is kept for it), --fps N, which wins over the speed
// setting), the player's settings as the page kept them from the machine menu of an earlier visit
// (--kept LINES) with the address's over them (--set NAME=VALUE: the settings table's own names
// and values, host/settings/settings_table.h), and the game on the web machine. The content is
// packaged into /game; the files the game writes are kept in IndexedDB. The page may run it again
// after it ended ("Play again"): nothing outlives a run but the files.
#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "content/high_scores.h"
#include "host/player_settings.h"
#include "host/settings/settings_table.h"
#include "host/web/web_machine.h"
#include "machine/exit_status.h"
#include "machine/key_map.h"
#include "machine/record/replay.h"
#include "shell/board_limits.h"
#include "shell/program_version.h"
#include "shell/run_game.h"

namespace {

// The online board's offer in the tab: the page is told when a game is over (it may then send the
// run's recording so far) and when the next one starts (it may not: that recording would end
// inside a game).
class TabOffer final : public kal::GameWatcher {
 public:
  explicit TabOffer(kal::WebMachine& m) : machine_(m) {}
  void GameStarted(const kal::Game&) override { machine_.OfferGame(false); }
  void GameEnded(const kal::Game&) override { machine_.OfferGame(true); }
  void RunEnded(const kal::Game&) override {}

 private:
  kal::WebMachine& machine_;
};

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The page checks the address's settings with these before the run: "" for one the machine takes,
// else what it takes ("unknown" for a name it has no setting of).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kal_setting_check(const char* name, const char* value) {
  static std::string said;
  kal::Settings scratch;
  const auto why = kal::ReadTabSetting(name, value, scratch);
  said = !why ? "" : why->empty() ? "unknown" : *why;
  return said.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* kal_setting_names() {
  static const std::string names = kal::TabSettingNames();
  return names.c_str();
}

int main(int argc, char** argv) {
  kal::MachineOptions options;
  kal::WindowOptions window;
  options.dataDir = "/game";
  options.keepSpeakerLog = false;  // nothing records in the browser, and a long evening stays small
  kal::Settings kept;              // what the page kept, which the menu's changes are kept over
  kal::Settings run;               // and the address's over it, for this visit
  std::string script, replayFile;
  bool fpsGiven = false;
  int fps = 0;
  std::string leftUnplayable;  // the address's option after which the keys lack one the game needs
  bool board = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    bool ok = true;
    if (arg == "--kept" && hasValue) {
      // A line that no longer reads (a page of another version kept it) is let go with a word,
      // never the run; a map the game cannot be played with, the same.
      std::string letGo;
      kal::ReadTabSettings(argv[++i], kept, letGo);
      if (const auto why = kal::RefuseUnplayableKeys(kept.keys)) letGo.append("the kept keys: ").append(*why);
      if (!letGo.empty())
        std::cerr << kal::kProgramName << ": of the kept settings, let go: " << letGo << "\n";
      run = kept;
    } else if (arg == "--set" && hasValue) {
      const std::string_view set = argv[++i];
      const std::size_t eq = set.find('=');
      ok = eq != std::string_view::npos && !kal::ReadTabSetting(set.substr(0, eq), set.substr(eq + 1), run);
      if (!kal::MissingNeededKey(run.keys))
        leftUnplayable.clear();
      else if (leftUnplayable.empty())
        leftUnplayable = set;
    } else if (arg == "--seed" && hasValue) {
      uint32_t seed = 0;
      ok = ParseNumber(argv[++i], seed);
      if (ok) options.seed = seed;
    } else if (arg == "--fps" && hasValue) {
      ok = ParseNumber(argv[++i], fps) && fps >= 1 && fps <= kal::kMaxFrameRate;
      fpsGiven = true;
    } else if (arg == "--script" && hasValue) {
      script = argv[++i];
    } else if (arg == "--replay" && hasValue) {
      replayFile = argv[++i];
    } else if (arg == "--board") {
      board = true;  // the page knows the board's address and does the sending
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << kal::kProgramName << ": a wrong option or value: " << arg << "\n";
      kal::WebMachine::ShowRefused(kal::kExitUsage);
      return kal::kExitUsage;
    }
  }
  if (const auto why = kal::RefuseUnplayableKeys(run.keys))
    std::cerr << kal::kProgramName << ": the address's " << leftUnplayable << ": " << *why << "\n";
  kal::ApplySettings(run, options, window);
  if (fpsGiven) options.fps = fps;  // a rate named outright wins over the speed
  window.fullscreen = false;        // a tab opens in its page; the page's button goes fullscreen
  window.window.reset();
  // A recording watched in the tab: its adapter and frame rate, then its input in place of the
  // player's, on the virtual clock, as everywhere.
  std::optional<kal::Replay> replay;
  if (!replayFile.empty()) {
    std::ifstream f(replayFile, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    try {
      replay = kal::ParseReplay(text.str(), kal::kProgramVersion);
    } catch (const kal::ReplayError& e) {
      std::cerr << kal::kProgramName << ": the recording: " << e.message << "\n";
      kal::WebMachine::ShowRefused(kal::kExitReplayUnusable);
      return kal::kExitReplayUnusable;
    }
    options.hercules = replay->hercules;
    options.fps = replay->fps;
    options.userFile = std::string(kal::kScoreFile);  // the table the recording carries, in memory
  }
  // A run kept for the board carries the player's table as it read it, as a desktop recording does
  // (the table is the player's, not the content's).
  if (board) options.userFile = std::string(kal::kScoreFile);
  // A watched recording starts its frames where the run it keeps started them. A run kept for the
  // board has early frames like any other: its recording keeps where each frame started.
  if (replay) window.earlyFrames = false;
  if (board && !replay) window.steadyClock = true;
  kal::WebMachine machine(options, window, "/kaldreon", kept);
  if (replay) {
    try {
      machine.LoadReplay(std::move(*replay));
    } catch (const kal::ReplayError& e) {
      std::cerr << kal::kProgramName << ": the recording: " << e.message << "\n";
      machine.ShowEnd(kal::kExitReplayUnusable);
      return kal::kExitReplayUnusable;
    }
    machine.LoadScript("");
  }
  if (!script.empty()) {
    std::ifstream f(script, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    try {
      if (!f) throw kal::ScriptError{0, "cannot read the file"};
      machine.LoadScript(text.str());
    } catch (const kal::ScriptError& e) {
      std::cerr << kal::kProgramName << ": the script";
      if (e.line > 0) std::cerr << " line " << e.line;
      std::cerr << ": " << e.message << "\n";
      machine.ShowEnd(kal::kExitUsage);
      return kal::kExitUsage;
    }
  }
  // With a board, the run is recorded in memory as it plays, so that the page can send any game.
  std::optional<TabOffer> offer;
  if (board && !replay) {
    machine.StartRecordingInMemory(kal::kProgramVersion, kal::kMaxRecordingInMemory);
    offer.emplace(machine);
  }
  int code = kal::RunProgram(machine, offer ? &*offer : nullptr);
  if (machine.ReplayDiverged()) code = kal::kExitReplayUnusable;
  std::cout.flush();
  machine.ShowEnd(code);
  return code;
}
