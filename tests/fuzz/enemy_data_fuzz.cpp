// KALDREON.DAT as a modder might write it: whatever the counts promise, the tables keep what fits
// and play is never told of more than was kept.
#include "content/enemy_data.h"
#include "fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  fuzz::LayGameDir({{"KALDREON.DAT", fuzz::Bytes(data, size)}});
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  if (run->Stop([&] { LoadEnemyData(g); }) != -1) return 0;
  FUZZ_EXPECT(g.animationCount <= g.animations.size());
  FUZZ_EXPECT(g.typeCount <= g.types.size());
  for (unsigned a = 1; a <= g.animationCount; ++a) FUZZ_EXPECT(g.animations[a].frameCount <= 20);
  for (unsigned t = 1; t <= g.typeCount; ++t) FUZZ_EXPECT(g.types[t].moveCount <= 6);
  return 0;
}
