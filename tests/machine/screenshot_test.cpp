// Screenshots are of the last picture shown, at native size, colour 0 black and colour 1 white.
#include <gtest/gtest.h>

#include <memory>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kal {
namespace {

struct Png {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> pixels{nullptr, stbi_image_free};
  int At(int x, int y) const { return pixels.get()[y * w + x]; }
};

Png Load(const std::filesystem::path& file) {
  Png p;
  int channels = 0;
  p.pixels.reset(stbi_load(file.string().c_str(), &p.w, &p.h, &channels, 1));
  return p;
}

TEST(Screenshot, ShowsTheLastCompletePictureNeverAHalfDrawnOne) {
  for (bool hercules : {false, true}) {
    SCOPED_TRACE(hercules ? "Hercules" : "CGA");
    test::TempDir dir;
    const auto first = dir.path() / "first.png", second = dir.path() / "second.png";
    HeadlessMachine m(MachineOptions{.hercules = hercules});
    m.gfx().OpenGraphics(hercules ? kAdapterHercules : kAdapterCga, hercules ? kHerculesMode : kCgaHighMode);
    m.LoadInputScript("at 20 shot " + first.string() + "\nat 30 shot " + second.string() + "\n");
    m.gfx().PlotPixel(5, 7, 1);
    m.EndFrame();                                        // shown at 16.7 ms
    m.gfx().PlotPixel(9, 9, 1);                          // the next frame, half drawn
    while (m.NowUs() < 25000) m.GetVector(kTickVector);  // the first shot is taken in one of these
    m.DelayMs(10);  // a busy wait shows what changed: the second shot has it
    const Png a = Load(first), b = Load(second);
    ASSERT_TRUE(a.pixels && b.pixels);
    EXPECT_EQ(a.w, hercules ? 720 : 640);
    EXPECT_EQ(a.h, hercules ? 348 : 200);
    EXPECT_EQ(a.At(5, 7), 255);
    EXPECT_EQ(a.At(6, 7), 0);
    EXPECT_EQ(a.At(9, 9), 0);
    EXPECT_EQ(b.At(5, 7), 255);
    EXPECT_EQ(b.At(9, 9), 255);
  }
}

}  // namespace
}  // namespace kal
