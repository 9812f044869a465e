// The browser's entry, beside the program's own main: the machine's options as the page passes
// them (--seed N, --script FILE, --fps N, which wins over the speed setting), the player's settings as the
// page kept them from the machine menu of an earlier visit (--kept LINES) with the address's over them (--set
// NAME=VALUE: the settings table's own names and values, host/settings/settings_table.h), and the game on the
// web machine. The content is packaged into /game; the files the game writes are kept in
// IndexedDB. The page may run it again after it ended ("Play again"): nothing outlives a run but
// the files.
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

#include "host/player_settings.h"
#include "host/settings/settings_table.h"
#include "host/web/web_machine.h"
#include "machine/exit_status.h"
#include "machine/key_map.h"
#include "shell/run_game.h"

namespace {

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
  std::string script;
  bool fpsGiven = false;
  int fps = 0;
  std::string leftUnplayable;  // the address's option after which the keys lack one the game needs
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
  kal::WebMachine machine(options, window, "/kaldreon", kept);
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
  const int code = kal::RunProgram(machine);
  std::cout.flush();
  machine.ShowEnd(code);
  return code;
}
