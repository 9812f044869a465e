// The long run of the soak: the program's headless run (`kaldreon --headless --seed N --script F
// --data D`: the same machine, script and game), except that the machine keeps no log of the
// speaker. The headless program keeps every change for its recording, and that log grows with the
// play; the windowed game keeps none. What is left to grow is what the game itself holds.
//   kaldreon-soak-run SEED SCRIPT DATA_DIR
#include <cstdlib>
#include <iostream>
#include <string>

#include "machine/headless/headless_machine.h"
#include "shell/run_game.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kaldreon-soak-run SEED SCRIPT DATA_DIR\n";
    return 64;
  }
  kal::MachineOptions options;
  options.seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  options.dataDir = argv[3];
  options.keepSpeakerLog = false;
  kal::HeadlessMachine machine(options);
  try {
    machine.LoadInputScriptFile(argv[2]);
  } catch (const kal::ScriptError& e) {
    std::cerr << "kaldreon-soak-run: " << argv[2] << " line " << e.line << ": " << e.message << "\n";
    return 64;
  }
  const int code = kal::RunProgram(machine);
  std::cout.flush();
  return code;
}
