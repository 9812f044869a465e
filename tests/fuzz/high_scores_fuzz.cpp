// KALDREON.SCO: read, shown as the table, saved and read again. Whatever the file held, the saved
// table reads back as the same ten names and scores.
#include "content/high_scores.h"
#include "fuzz_rig.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screens/high_score_screens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  fuzz::LayGameDir({{"KALDREON.SCO", fuzz::Bytes(data, size)}});
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  InstallKeyboardHandler(g);
  InitMouse(g);
  if (run->Stop([&] { LoadHighScores(g); }) != -1) return 0;
  run->m.LoadInputScript(fuzz::SpaceClicks(1));
  run->Stop([&] { ShowHighScores(g); });

  const Table1<HighScoreEntry, 10> loaded = g.highScores;
  if (run->Stop([&] {
        SaveHighScores(g);
        LoadHighScores(g);
      }) != -1)
    return 0;
  for (std::size_t k = 1; k <= 10; ++k) {
    FUZZ_EXPECT(g.highScores[k].name.view() == loaded[k].name.view());
    FUZZ_EXPECT(g.highScores[k].score == loaded[k].score);
  }
  return 0;
}
