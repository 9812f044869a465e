// Measures the windowed machine by hand (not a test): CPU of a polling wait and of a running
// frame loop, the steadiness of frame intervals, and how long a speaker change takes to reach
// the sound device's callback. Run under a real desktop or Xvfb:
//   kaldreon-sdl-measure poll 25      a program polling KeyWaiting on the title screen
//   kaldreon-sdl-measure frames 25    stars, sprites and a score at --fps 60 in a 1280x960 window
//   kaldreon-sdl-measure full 10      the whole screen redrawn every frame (the worst case)
//   kaldreon-sdl-measure audio 10     a tone switched on and off every 100 ms
//   kaldreon-sdl-measure sparse 20    a short tone every 2 s, the sound device resting between
// A third word "grid" keeps every frame on the fixed grid (no early frames): with keys pressed
// from outside meanwhile, the intervals show what early frames do to the pace.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdl/sdl_machine.h"

namespace {

using kal::SdlMachine;

// The machine with a stopwatch on every presented frame.
class TimedMachine : public SdlMachine {
 public:
  using SdlMachine::SdlMachine;
  std::vector<uint64_t> frameUs;
  uint64_t presentUs = 0;  // time spent presenting

 protected:
  void Present(bool frameEnd) override {
    const uint64_t start = ClockUs();
    if (frameEnd && frameUs.size() < frameUs.capacity()) frameUs.push_back(start);
    SdlMachine::Present(frameEnd);
    presentUs += ClockUs() - start;
  }
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Star {
  int x, y, speed;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "frames";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  kal::MachineOptions options;
  kal::WindowOptions window;
  window.scale = 2;  // 1280x960
  window.earlyFrames = !(argc > 3 && std::strcmp(argv[3], "grid") == 0);
  TimedMachine m(options, window);
  m.frameUs.reserve(100000);
  kal::Surface& g = m.gfx();
  g.OpenGraphics(kal::kAdapterCga, kal::kCgaHighMode);
  g.ClearScreen();
  g.DrawText(200, 100, "MEASURING THE WINDOWED MACHINE");
  m.EndFrame();

  const double cpu0 = CpuSeconds();
  const uint64_t t0 = m.NowUs();
  const uint64_t end = t0 + uint64_t(seconds * 1e6);
  uint64_t polls = 0;
  std::vector<Star> stars(50);
  for (std::size_t i = 0; i < stars.size(); ++i)
    stars[i] = {int(i * 397 % 400), int(i * 131 % 200), int(1 + i % 3)};
  int frame = 0;
  if (mode == "poll") {
    while (m.NowUs() < end) {
      ++polls;
      if (m.KeyWaiting()) m.ReadNextKey();
    }
  } else {
    while (m.NowUs() < end) {
      ++frame;
      if (mode == "full") {
        g.ClearScreen();
        for (int y = 0; y < 200; y += 8) g.DrawText((frame * 3 + y) % 640, y, "FULL SCREEN REDRAW");
      } else {
        for (Star& s : stars) {  // a falling starfield
          g.PlotPixel(s.x, s.y, 0);
          s.y = (s.y + s.speed) % 200;
          g.PlotPixel(s.x, s.y, 1);
        }
        for (int e = 0; e < 10; ++e) {  // ten 30x30 enemies on a round path
          const int x = 200 + int(150 * std::cos((frame + e * 40) / 60.0));
          const int y = 85 + int(70 * std::sin((frame + e * 40) / 45.0));
          g.SetFill(0, 0);
          g.FillRectangle(x - 2, y - 2, x + 31, y + 31);
          g.SetFill(1, 1);
          g.FillRectangle(x, y, x + 29, y + 29);
        }
        g.SetFill(0, 0);
        g.FillRectangle(410, 20, 500, 30);
        g.DrawText(410, 20, std::to_string(frame * 10));
      }
      if (mode == "audio" && frame % 6 == 0) (frame / 6) % 2 ? m.SpeakerTone(440) : m.SpeakerOff();
      if (mode == "sparse" && frame % 120 == 0) m.SpeakerTone(880);
      if (mode == "sparse" && frame % 120 == 6) m.SpeakerOff();
      m.EndFrame();
    }
  }
  const double wall = static_cast<double>(m.NowUs() - t0) / 1e6;
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%s: %.1f s, CPU %.3f s = %.2f%% of one core", mode.c_str(), wall, cpu, 100 * cpu / wall);
  if (mode == "poll") std::printf(", %llu polls", static_cast<unsigned long long>(polls));
  std::printf(", presenting %.3f s of wall time", static_cast<double>(m.presentUs) / 1e6);
  std::printf("\n");
  if (m.frameUs.size() > 2) {
    std::vector<double> d;
    for (std::size_t i = 2; i < m.frameUs.size(); ++i)
      d.push_back(static_cast<double>(m.frameUs[i] - m.frameUs[i - 1]) / 1000.0);
    double sum = 0, sq = 0;
    for (double v : d) sum += v, sq += v * v;
    const double mean = sum / static_cast<double>(d.size());
    std::sort(d.begin(), d.end());
    std::printf("frames: %zu intervals, mean %.3f ms, sd %.3f ms, min %.3f, p99 %.3f, max %.3f ms\n",
                d.size(), mean, std::sqrt(std::max(0.0, sq / static_cast<double>(d.size()) - mean * mean)),
                d.front(), d[d.size() * 99 / 100], d.back());
  }
  if (mode == "audio" || mode == "sparse") {
    const kal::AudioStats s = m.AudioStatistics();
    std::printf(
        "audio %s: %llu changes, latency push->callback mean %.2f ms, max %.2f ms, %llu over 15 ms; %llu "
        "dropped, %llu re-anchors\n",
        m.AudioOpen() ? "open" : "absent", static_cast<unsigned long long>(s.changes),
        s.changes ? static_cast<double>(s.latencySumUs) / 1000.0 / static_cast<double>(s.changes) : 0.0,
        static_cast<double>(s.latencyMaxUs) / 1000.0, static_cast<unsigned long long>(s.lateChanges),
        static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(s.reanchors));
  }
  return 0;
}
