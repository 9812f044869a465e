// The windowed machine's picture path: the shown page scaled into a 1280x960 window, sharp or at
// whole multiples (integer: 1280x800), once whole (a new screen, and a first picture: a few
// lines on black) and as a frame of play where
// only stars and enemies moved. The window
// sleeps most of a frame, so the frame of play is also timed after 15 ms of sleep: caches and
// page tables have gone cold by then, which costs the scaler more than its arithmetic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "host/page_scaler.h"
#include "machine/surface.h"

namespace kal {
namespace {

struct Window {
  PageScaler scaler;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(1280 * 960);
  explicit Window(ScaleMode mode) {
    scaler.SetColours(0xFF000000, 0xFFFFFFFF, 16, 8, 0);
    scaler.Configure(640, 200, 1280, 960, mode);
  }
};

ScaleMode Mode(const benchmark::State& state) {
  return state.range(0) != 0 ? ScaleMode::Integer : ScaleMode::Sharp;
}

void BM_ScaleWholeScreen(benchmark::State& state) {
  Surface g(false);
  g.OpenGraphics(kAdapterCga, kCgaHighMode);
  for (int y = 0; y < 200; y += 10) g.DrawText(0, y, "THE WHOLE SCREEN CHANGES AT ONCE, AS A NEW PAGE DOES");
  Window w(Mode(state));
  for (auto _ : state)
    benchmark::DoNotOptimize(w.scaler.Draw(g.ShownPixels(), w.pixels.data(), 1280 * 4, true));
}
BENCHMARK(BM_ScaleWholeScreen)->ArgName("integer")->Arg(0)->Arg(1);

// The first picture of a new window: a title page, a few lines on black, scaled whole into the
// window, or (black) into a window painted black beforehand, where only what is lit is drawn.
void BM_ScaleFirstPicture(benchmark::State& state) {
  Surface g(false);
  g.OpenGraphics(kAdapterCga, kCgaHighMode);
  for (int y = 40; y < 160; y += 20) g.DrawText(180, y, "A LINE OF THE TITLE PAGE");
  Window w(Mode(state));
  const bool black = state.range(1) != 0;
  for (auto _ : state) {
    if (black) w.scaler.AssumeBlack();
    benchmark::DoNotOptimize(w.scaler.Draw(g.ShownPixels(), w.pixels.data(), 1280 * 4, !black));
  }
}
BENCHMARK(BM_ScaleFirstPicture)->ArgNames({"integer", "black"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_ScaleFrameOfPlay(benchmark::State& state) {
  Surface g(false);
  g.OpenGraphics(kAdapterCga, kCgaHighMode);
  Window w(Mode(state));
  w.scaler.Draw(g.ShownPixels(), w.pixels.data(), 1280 * 4, true);
  int stars[50][3];
  for (int i = 0; i < 50; ++i)
    stars[i][0] = i * 397 % 400, stars[i][1] = i * 131 % 200, stars[i][2] = 1 + i % 3;
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++frame;
    for (auto& s : stars) {
      g.PlotPixel(s[0], s[1], 0);
      s[1] = (s[1] + s[2]) % 200;
      g.PlotPixel(s[0], s[1], 1);
    }
    for (int e = 0; e < 10; ++e) {
      const int x = 200 + int(150 * std::cos((frame + e * 40) / 60.0));
      const int y = 85 + int(70 * std::sin((frame + e * 40) / 45.0));
      g.SetFill(0, 0);
      g.FillRectangle(x - 2, y - 2, x + 31, y + 31);
      g.SetFill(1, 1);
      g.FillRectangle(x, y, x + 29, y + 29);
    }
    if (state.range(1) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.scaler.Draw(g.ShownPixels(), w.pixels.data(), 1280 * 4, false));
  }
}
BENCHMARK(BM_ScaleFrameOfPlay)->ArgNames({"integer", "asleep"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
}  // namespace kal
