// kaldreon.spr, the one-bit bitmap the tiles and the ship are cut from: any header, any size, any
// offset; the bank ends up with every image at its size or the load stops with its error.
#include "fuzz_rig.h"
#include "gfx/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  fuzz::LayGameDir({{"kaldreon.spr", fuzz::Bytes(data, size)}});
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  if (run->Stop([&] { LoadSprites(g); }) != -1) return 0;
  const std::size_t tile = g.gfx.ImageBytes(0, 0, 29, 29);
  for (std::size_t n = 1; n <= 30; ++n) FUZZ_EXPECT(g.sprites.images[n].size() == tile);
  FUZZ_EXPECT(g.sprites.images[0].size() == g.gfx.ImageBytes(8, 5, 45, 44));
  return 0;
}
