// A level file (KALDREON.LV1): its pages are read and shown, each left with a tap of Space, and
// its schedule answers for every position play may ask about.
#include "content/level_file.h"
#include "fuzz_rig.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screens/level_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  fuzz::LayGameDir({{"KALDREON.LV1", fuzz::Bytes(data, size)}});
  auto run = std::make_unique<fuzz::Run>();
  Game& g = run->g;
  g.state.level = 1;
  InstallKeyboardHandler(g);
  InitMouse(g);
  if (run->Stop([&] { ReadLevelFile(g); }) != -1) return 0;
  for (uint32_t p = 0; p <= 0xFFFF; p += 7) ScheduleEntry(g, static_cast<uint16_t>(p));
  FUZZ_EXPECT(ScheduleEntry(g, 0) == 0 && ScheduleEntry(g, 201) == 0);
  run->m.LoadInputScript(fuzz::SpaceClicks(2));
  run->Stop([&] {
    ShowLevelIntro(g);
    ShowLevelOutro(g);
  });
  return 0;
}
