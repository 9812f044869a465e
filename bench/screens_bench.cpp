// The screens' pace on the headless machine. The intro's three phases are timed on the machine
// clock over many seeds (counters in seconds of machine time), and the name entry's wait is
// timed in real time over 10 s of machine time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"
#include "screens/high_score_screens.h"
#include "screens/intro.h"
#include "state/game.h"

namespace kal {
namespace {

// A game on its own headless machine, with a scratch folder named after the seed. Members are
// built in declaration order, and that order matters: Options needs dir to be set, m needs the
// options, and g holds on to m.
struct Rig {
  explicit Rig(uint32_t seed, const char* script)
      : dir(std::filesystem::temp_directory_path() / ("kaldreon-bench-" + std::to_string(seed))),
        m(Options(seed)),
        g(m) {
    m.LoadInputScript(script);
    InstallKeyboardHandler(g);
    InitDisplay(g);
    InstallSoundTimer(g);
    InitMouse(g);
    // Every slot gets a 30x30 image, as the corners 0 and 29 are both included, so a screen that
    // draws any tile finds one of the right size.
    for (auto& image : g.sprites.images) {
      image.resize(g.gfx.ImageBytes(0, 0, 29, 29));
      g.gfx.GrabImage(0, 0, 29, 29, image);
    }
    g.gfx.ClearScreen();
  }
  // Deletes the folder with all that was saved in it, so the next rig with this seed starts
  // without an old table. The error code keeps a failed removal from throwing out of the
  // destructor.
  ~Rig() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  MachineOptions Options(uint32_t seed) {
    std::filesystem::create_directories(dir);
    MachineOptions o;
    o.dataDir = dir;  // the name entry saves its table here
    o.seed = seed;
    return o;
  }
  HeadlessMachine m;
  Game g;
};

// Frames 1..140 are the descent, 141..211 the line passes, 212..511 the disc steps.
struct PhaseClock {
  Rig* rig;
  // Machine time at which each phase was first seen, 0 until then.
  uint64_t linesUs = 0, discsUs = 0;
  static void OnTick(void* self) {
    auto& c = *static_cast<PhaseClock*>(self);
    // Frames are looked at once a tick, so a stamp can be late by up to a tick; >= still catches a
    // frame count that passed the mark between two ticks.
    const uint64_t f = c.rig->m.FrameCount();
    if (f >= 140 && c.linesUs == 0) c.linesUs = c.rig->m.NowUs();
    if (f >= 211 && c.discsUs == 0) c.discsUs = c.rig->m.NowUs();
    // This handler takes the place of the sound timer's own, so it has to pass the tick on.
    SoundTick(&c.rig->g);
  }
};

void BM_IntroPace(benchmark::State& state) {
  constexpr uint32_t kSeeds = 200;
  double descent = 0, lines = 0, discs = 0, total = 0, longest = 0, shortest = 1e9, over15 = 0;
  for (auto _ : state) {
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
      auto rig = std::make_unique<Rig>(seed, "at 60000 end\n");
      PhaseClock clock{rig.get()};
      // Must follow the rig's constructor, whose InstallSoundTimer would otherwise replace this
      // handler.
      rig->m.SetVector(kTickVector, Handler{&PhaseClock::OnTick, &clock});
      const uint64_t start = rig->m.NowUs();
      Intro(rig->g);
      const uint64_t end = rig->m.NowUs();
      const double t = double(end - start) / 1e6;
      descent += double(clock.linesUs - start) / 1e6;
      lines += double(clock.discsUs - clock.linesUs) / 1e6;
      discs += double(end - clock.discsUs) / 1e6;
      total += t;
      longest = std::max(longest, t);
      shortest = std::min(shortest, t);
      if (t > 15.0) ++over15;
    }
  }
  // The sums cover all seeds of all iterations, so they are divided by both: 3 long intros in 200
  // runs give an over15_pct of 1.5.
  const double runs = double(state.iterations()) * kSeeds;
  state.counters["descent_s"] = descent / runs;
  state.counters["lines_s"] = lines / runs;
  state.counters["discs_s"] = discs / runs;
  state.counters["total_s"] = total / runs;
  state.counters["shortest_s"] = shortest;
  state.counters["longest_s"] = longest;
  state.counters["over15_pct"] = 100.0 * over15 / runs;
}
// One iteration already plays 200 intros, and the counters come from the machine clock, so repeats
// would add nothing.
BENCHMARK(BM_IntroPace)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NameEntryWait10s(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new rig for each iteration, since the clock must start before the script's first key at
    // 10000 ms; building it is kept out of the timing.
    auto rig = std::make_unique<Rig>(1, "at 10000 type a\nat 10200 key Enter tap\nat 10500 key Space tap\n");
    rig->g.state.score = 1;
    state.ResumeTiming();
    EnterHighScore(rig->g);
  }
}
BENCHMARK(BM_NameEntryWait10s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kal
