// KALDREON.TXT: the three pages of instructions drawn from any text, each left with a tap of Space.
#include "content/instructions.h"
#include "fuzz_rig.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  fuzz::LayGameDir({{"KALDREON.TXT", fuzz::Bytes(data, size)}});
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  InstallKeyboardHandler(g);
  InitMouse(g);
  run->m.LoadInputScript(fuzz::SpaceClicks(3));
  run->Stop([&] { ShowInstructions(g); });
  return 0;
}
