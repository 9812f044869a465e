// What every check of the content checker shares: the report of problems, and a fresh headless
// machine and game for each file, so that one file that stops the game does not disturb the rest.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "machine/headless/headless_machine.h"
#include "state/game.h"

namespace kal::check {

struct Report {
  std::ostream& out;
  std::filesystem::path dir;
  int problems = 0;
  void Problem(std::string_view file, int line, const std::string& message) {
    out << (dir / std::string(file)).string() << ":" << line << ": " << message << "\n";
    ++problems;
  }
  // A file that stops the game as it reads it (missing, unreadable, cut short).
  void Unreadable(std::string_view file, const ProgramStop& stop) {
    Problem(file, 0, "the game cannot read this file (run-time error " + std::to_string(stop.code) + ")");
  }
};

struct Session {
  explicit Session(const std::filesystem::path& dir)
      : machine(Options(dir, console)), game(std::make_unique<Game>(machine)) {}
  static MachineOptions Options(const std::filesystem::path& dir, std::ostream& console) {
    MachineOptions o;
    o.dataDir = dir;
    o.seed = 1;
    o.out = &console;
    o.err = &console;
    return o;
  }
  std::ostringstream console;  // the run-time error report goes here, not to the checker's output
  HeadlessMachine machine;
  std::unique_ptr<Game> game;
};

}  // namespace kal::check
