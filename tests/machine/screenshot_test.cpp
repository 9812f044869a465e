// Screenshots are of the last picture shown, at native size, colour 0 black and colour 1 white.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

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
    const test::WorkingDirectory here(dir.path());
    HeadlessMachine m(MachineOptions{.hercules = hercules});
    m.gfx().OpenGraphics(hercules ? kAdapterHercules : kAdapterCga, hercules ? kHerculesMode : kCgaHighMode);
    m.LoadInputScript("at 20 shot first.png\nat 30 shot second.png\n");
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

// F12's picture hears where it went, or that it could not be saved.
class F12Machine : public HeadlessMachine {
 public:
  using HeadlessMachine::HeadlessMachine;
  void OnScreenshot(std::string_view file, bool saved) override {
    said = std::string(file) + (saved ? " saved" : " not saved");
  }
  std::string said;
};

// F12 takes the next free name, passing over every name taken, a link leading nowhere included
// (never written through), and leaves the player's files as they were.
TEST(Screenshot, F12PassesOverEveryNameTakenAndNeverWritesThroughALink) {
  test::TempDir dir;
  std::filesystem::create_symlink(dir.path() / "nowhere" / "x.png", dir.path() / "kaldreon-001.png");
  dir.Write("kaldreon-002.png", "the player's");
  F12Machine m(MachineOptions{.picturesDir = dir.path()});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  m.SaveScreenshot();
  EXPECT_EQ(m.said, (dir.path() / "kaldreon-003.png").string() + " saved");
  EXPECT_GT(dir.Read("kaldreon-003.png").size(), 100u);
  EXPECT_EQ(dir.Read("kaldreon-002.png"), "the player's");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
}

// A disk that takes nothing more (here the file-size limit, in a child process): F12 says the
// picture could not be saved, and leaves no empty file under its name.
TEST(Screenshot, F12OntoAFullDiskSaysSoAndLeavesNothing) {
  test::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // as the program does: a write past the limit fails
    const struct rlimit none = {0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(99);
    F12Machine m(MachineOptions{.picturesDir = dir.path()});
    m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
    m.EndFrame();
    m.SaveScreenshot();
    _exit(m.said == (dir.path() / "kaldreon-001.png").string() + " not saved" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "said it was saved";
  EXPECT_EQ(test::Names(dir.path()), std::vector<std::string>{}) << "nothing left";
}

}  // namespace
}  // namespace kal
