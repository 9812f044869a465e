// Timings of the surface's hot paths: sprite images, text and discs. (Handing the shown page to a
// window is the page scaler's, in page_scaler_bench.cpp.)
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/surface.h"

namespace kal {
namespace {

// An opened surface with a centred viewport 401 pixels wide: a ScreenMaxX of 639 gives columns 119
// to 519.
Surface OpenField(bool hercules) {
  Surface s(hercules);
  int kind = 0, mode = 0;
  s.DetectAdapter(kind, mode);
  s.OpenGraphics(kind, mode);
  s.SetViewport((s.ScreenMaxX() - 400) / 2, 0, (s.ScreenMaxX() + 400) / 2, 199, false);
  return s;
}

// Draws a diagonal and a disc, grabs them as a 30x30 image and wipes the page, so the timed loop
// starts on an empty one. The surface must already be open.
std::vector<uint8_t> Tile(Surface& s) {
  s.DrawLine(0, 0, 29, 29);
  s.FillSector(15, 15, 0, 360, 10);
  std::vector<uint8_t> tile(s.ImageBytes(0, 0, 29, 29));
  s.GrabImage(0, 0, 29, 29, tile);
  s.ClearScreen();
  return tile;
}

void BM_DrawImageCopy30(benchmark::State& state) {
  Surface s = OpenField(false);
  const auto tile = Tile(s);
  int x = 0;
  for (auto _ : state) {
    s.DrawImage(x, 100, tile, kCopyMode);
    // 7 and 370 share no factor, so x visits every column from 0 to 369 and every bit alignment;
    // the rightmost image ends at 398, inside the viewport.
    x = (x + 7) % 370;
  }
  // Keeps the drawing from being optimised away, outside the timed loop.
  benchmark::DoNotOptimize(s.ShownPixels().data());
}
BENCHMARK(BM_DrawImageCopy30);

void BM_DrawImageXor30(benchmark::State& state) {
  Surface s = OpenField(false);
  const auto tile = Tile(s);
  int x = 0;
  for (auto _ : state) {
    s.DrawImage(x, 100, tile, kXorMode);
    // The same walk as for copying, so the two timings differ only by the drawing mode.
    x = (x + 7) % 370;
  }
  benchmark::DoNotOptimize(s.ShownPixels().data());
}
BENCHMARK(BM_DrawImageXor30);

void BM_DrawText36(benchmark::State& state) {
  Surface s = OpenField(false);
  s.SetTextSize(static_cast<int>(state.range(0)));
  for (auto _ : state) s.DrawText(0, 40, "race - except of yourself. To finish");
  benchmark::DoNotOptimize(s.ShownPixels().data());
}
BENCHMARK(BM_DrawText36)->Arg(1)->Arg(2);

void BM_FillDisc(benchmark::State& state) {
  Surface s = OpenField(false);
  const int r = static_cast<int>(state.range(0));
  for (auto _ : state) s.FillSector(200, 90, 0, 360, r);
  benchmark::DoNotOptimize(s.ShownPixels().data());
}
// Twice the radius means about four times the pixels but only twice the rows, which shows what the
// cost follows.
BENCHMARK(BM_FillDisc)->Arg(10)->Arg(20);

void BM_StarCross(benchmark::State& state) {
  Surface s = OpenField(false);
  for (auto _ : state) {
    // The pen draws from 100,100 to 102,100, steps back to 101,99 and draws down to 101,101: a
    // plus centred on 101,100.
    s.MoveTo(100, 100);
    s.LineBy(2, 0);
    s.MoveBy(-1, -1);
    s.LineBy(0, 2);
  }
  benchmark::DoNotOptimize(s.ShownPixels().data());
}
BENCHMARK(BM_StarCross);

}  // namespace
}  // namespace kal
