// The browser's entry, beside the program's own main: the machine's options as the page passes
// them from its address (--seed N, --script FILE, --hercules, --fps N, --no-pause-on-focus-loss,
// --colour white|green|amber, --scale-mode sharp|integer, --volume 0..100, --speed 100|90|80|70|60,
// --no-esc-guard) and from what the machine's menu chose on an earlier visit (those, and
// --auto-fire, --key P=C, --pad B=C); --fps, given, wins over the speed,
// the game on the web machine. The content is packaged into /game; the files the game writes are
// kept in IndexedDB. The page may run it again after it ended ("Play again"): nothing outlives a
// run but the files.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "host/game_speed.h"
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

int main(int argc, char** argv) {
  kal::MachineOptions options;
  kal::WindowOptions window;
  options.dataDir = "/game";
  options.keepSpeakerLog = false;  // nothing records in the browser, and a long evening stays small
  std::string script;
  bool fpsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    bool ok = true;
    if (arg == "--hercules") {
      options.hercules = true;
    } else if (arg == "--no-pause-on-focus-loss") {
      window.pauseOnFocusLoss = false;
    } else if (arg == "--volume" && hasValue) {
      ok = ParseNumber(argv[++i], options.volume) && options.volume >= 0 && options.volume <= 100;
    } else if (arg == "--colour" && hasValue) {
      const std::string_view c = argv[++i];
      ok = c == "white" || c == "green" || c == "amber";
      if (ok)
        window.colour = c == "green"   ? kal::Phosphor::Green
                        : c == "amber" ? kal::Phosphor::Amber
                                       : kal::Phosphor::White;
    } else if (arg == "--scale-mode" && hasValue) {
      const std::string_view m = argv[++i];
      ok = m == "sharp" || m == "integer";
      if (ok) window.scaleMode = m == "integer" ? kal::ScaleMode::Integer : kal::ScaleMode::Sharp;
    } else if (arg == "--auto-fire") {
      options.autoFire = true;
    } else if (arg == "--no-esc-guard") {
      window.escGuard = false;
    } else if (arg == "--speed" && hasValue) {
      const std::string_view v = argv[++i];
      ok = false;
      for (std::size_t s = 0; s < std::size(kal::kGameSpeedWords); ++s)
        if (v == kal::kGameSpeedWords[s]) ok = true, window.speed = static_cast<kal::GameSpeed>(s);
    } else if ((arg == "--key" || arg == "--pad") && hasValue) {
      // The page's kept lines of an earlier visit, PLAYERKEY=PCKEY or BUTTON=PCKEY: one that no
      // longer reads (a page of another version kept it) is let go with a word, never the run.
      const std::string_view line = argv[++i];
      const std::size_t eq = line.find('=');
      const auto fault = eq == std::string_view::npos ? std::optional<std::string>("no '='")
                         : arg == "--key"
                             ? kal::ParseKeyLine(line.substr(0, eq), line.substr(eq + 1), options.keys)
                             : kal::ParsePadLine(line.substr(0, eq), line.substr(eq + 1), options.keys);
      if (fault)
        std::cerr << kal::kProgramName << ": the kept key " << line << " is let go: " << *fault << "\n";
    } else if (arg == "--seed" && hasValue) {
      uint32_t seed = 0;
      ok = ParseNumber(argv[++i], seed);
      if (ok) options.seed = seed;
    } else if (arg == "--fps" && hasValue) {
      ok = ParseNumber(argv[++i], options.fps) && options.fps >= 1 && options.fps <= kal::kMaxFrameRate;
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

  if (!fpsGiven) options.fps = kal::FrameRateAt(window.speed);  // a rate named outright wins
  // A kept map that would leave the game without a key it needs is the plain machine's again.
  if (const auto missing = kal::MissingNeededKey(options.keys)) {
    std::cerr << kal::kProgramName << ": the kept keys are let go: " << kal::WhyRefused(*missing) << "\n";
    options.keys = {};
  }
  kal::WebMachine machine(options, window, "/kaldreon");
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
