// Fuzzed enemy data and a fuzzed first level, played: start-up on the shipped sprites and table,
// then a game whose pilot keeps firing and sweeps the ship about, for some hundreds of frames and
// on into later levels if it lives that long. The input is KALDREON.DAT, the separator line, and
// KALDREON.LV1; without the separator the shipped first level is played.
#include "fuzz_rig.h"
#include "shell/game_flow.h"
#include "shell/run_game.h"

namespace {

constexpr std::string_view kSeparator = "\n===LV1===\n";

// Leaves the level's opening page, then fires all the time while steering in a square.
constexpr std::string_view kPilot =
    "at 200 key Space tap\n"
    "+300 key Space down\n"
    "+50 key Left down\n"
    "+1200 key Left up\n"
    "+0 key Up down\n"
    "+700 key Up up\n"
    "+0 key Right down\n"
    "+2000 key Right up\n"
    "+0 key Down down\n"
    "+700 key Down up\n"
    "+0 key Left down\n"
    "+800 key Left up\n"
    "+0 key Space up\n"
    "+50 key Space tap\n"
    "+100 key Space down\n"
    "+1500 end\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  const std::string_view input = fuzz::Bytes(data, size);
  const std::size_t cut = input.find(kSeparator);
  if (cut == std::string_view::npos) {
    fuzz::LayGameDir({{"KALDREON.DAT", input}});
  } else {
    fuzz::LayGameDir(
        {{"KALDREON.DAT", input.substr(0, cut)}, {"KALDREON.LV1", input.substr(cut + kSeparator.size())}});
  }
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  run->m.LoadInputScript(kPilot);
  run->Stop([&] {
    StartUp(g);
    PlayGame(g);
  });
  return 0;
}
