// What every fuzz target shares: a game on a fresh headless machine whose game directory is this
// process's scratch directory, laid anew for each input from the shipped content with the fuzzed
// bytes as one of its files; the console goes to strings. A run-time error stop is the game's own
// answer to a bad file and ends an input like any other; so does running past the input's budget
// of machine time (a wait that no input ends). Only a sanitizer report, an uncaught exception, a
// broken promise of a reader (FUZZ_EXPECT) or a hang is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "state/game.h"
#include "support/temp_dir.h"

// A promise the game's code keeps for any file; broken, the input is reported as a crash.
#define FUZZ_EXPECT(condition)                                                      \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace kal::fuzz {

// The stop of a run cut off at its budget, as the script timeout gives it.
inline constexpr int kCutOff = 124;

// The headless machine with a ceiling on machine time: it stops the run the way a script's end
// does, at the machine's next look for host input, so that an input whose run would wait for a
// key or loop through years of machine time still ends at once.
class BoundedMachine : public HeadlessMachine {
 public:
  BoundedMachine(const MachineOptions& options, uint64_t budgetUs)
      : HeadlessMachine(options), budgetUs_(budgetUs) {}

 protected:
  void PollHost() override {
    HeadlessMachine::PollHost();
    if (ClockUs() > budgetUs_) throw ProgramStop{kCutOff};
  }

 private:
  uint64_t budgetUs_;
};

inline std::string_view Bytes(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The shipped game directory, read once.
inline const std::map<std::string, std::string>& ShippedFiles() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> read;
    for (const auto& entry : std::filesystem::directory_iterator(KALDREON_SOURCE_DIR "/data")) {
      std::ifstream f(entry.path(), std::ios::binary);
      read[entry.path().filename().string()] = {std::istreambuf_iterator<char>(f), {}};
    }
    return read;
  }();
  return files;
}

// One per fuzzing process, removed when it exits.
inline const test::TempDir& Scratch() {
  static const test::TempDir dir;
  return dir;
}

// The game directory for the next input: the shipped files, then `files` over them byte for byte.
// Whatever the last input's run wrote (a saved table, a scratch file, a screenshot) is gone.
inline void LayGameDir(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
  const std::filesystem::path& dir = Scratch().path();
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::remove_all(entry.path());
  for (const auto& [name, bytes] : ShippedFiles()) Scratch().Write(name, bytes);
  for (const auto& [name, bytes] : files) Scratch().Write(name, bytes);
}

// A machine over the scratch directory, its console going to the two strings.
inline MachineOptions GameOptions(std::ostringstream& out, std::ostringstream& err) {
  MachineOptions o;
  o.dataDir = Scratch().path();
  o.seed = 1234;
  o.out = &out;
  o.err = &err;
  return o;
}

// The code the call's run stopped with; -1 when it returned.
template <typename Call>
int Stop(Call&& call) {
  try {
    call();
  } catch (const ProgramStop& stop) {
    return stop.code;
  }
  return -1;
}

// A script that clicks `clicks` pages away with Space, a millisecond apart, then ends the run: each
// page's wait sees the key released, then pressed.
inline std::string SpaceClicks(int clicks) {
  std::string script = "at 1 key Space down\n";
  for (int i = 1; i < clicks; ++i) script += "+1 key Space up\n+1 key Space down\n";
  return script + "+1 key Space up\n+5 end\n";
}

// A game on a fresh bounded machine over the scratch directory, the display set up as at start-up.
struct Run {
  static constexpr uint64_t kDefaultBudgetUs = 20'000'000;

  explicit Run(uint64_t budgetUs = kDefaultBudgetUs) : m(GameOptions(out, err), budgetUs) { InitDisplay(g); }

  template <typename Call>
  int Stop(Call&& call) {
    return fuzz::Stop(call);
  }

  std::ostringstream out, err;
  BoundedMachine m;
  Game g{m};
};

}  // namespace kal::fuzz
