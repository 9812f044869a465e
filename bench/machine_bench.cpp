// The headless machine's call path: a polling wait over 10 s of machine time (one KeyWaiting and
// one mouse question a pass, the way the title screen waits), with the timer tick running; and 10 s
// of frames.
#include <benchmark/benchmark.h>

#include "machine/headless/headless_machine.h"

namespace kal {
namespace {

void CountTick(void* ctx) {
  ++*static_cast<int*>(ctx);
}

void BM_HeadlessPollingWait10s(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessMachine m;
    int ticks = 0;
    m.SetVector(kTickVector, Handler{CountTick, &ticks});
    RegisterBlock r;
    while (m.NowUs() < 10'000'000) {
      if (m.KeyWaiting()) m.ReadNextKey();
      r.ax = 3;
      m.SoftwareInterrupt(kMouseVector, r);
    }
    benchmark::DoNotOptimize(ticks);
  }
}
BENCHMARK(BM_HeadlessPollingWait10s)->Unit(benchmark::kMillisecond);

void BM_HeadlessFrames10s(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessMachine m;
    m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
    for (int i = 0; i < 600; ++i) {
      m.gfx().PlotPixel(i % 640, 10, 1);
      m.EndFrame();
    }
    benchmark::DoNotOptimize(m.FrameCount());
  }
}
BENCHMARK(BM_HeadlessFrames10s)->Unit(benchmark::kMillisecond);

// The same as a headless run from the command line has it: only its script takes screenshots, so
// the page is not copied at every frame.
void BM_HeadlessFramesScriptShots10s(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessMachine m;
    m.SetShotsFromScriptOnly(true);
    m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
    for (int i = 0; i < 600; ++i) {
      m.gfx().PlotPixel(i % 640, 10, 1);
      m.EndFrame();
    }
    benchmark::DoNotOptimize(m.FrameCount());
  }
}
BENCHMARK(BM_HeadlessFramesScriptShots10s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kal
