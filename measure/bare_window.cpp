// The yardstick for tools/measure: a bare SDL window of the game's size that does nothing but wait
// for events, drawn the way the game's window is (the window surface, no renderer). Each key press
// turns the window from white to black or back, so that a key's way to the screen can be timed as
// it is for the game.
//   kaldreon-bare-window [W H]          the window, until it is closed or Esc
//   kaldreon-bare-window audio SECONDS  the sound device as the game opens it (48 kHz mono, 480
//                                       samples a buffer), a tone switched every 100 ms: how long a
//                                       switch takes to reach the device's callback
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Tone {
  std::atomic<uint64_t> switchedAt{0};  // performance counter at the last switch, 0 once heard
  std::atomic<bool> on{false};
  uint64_t changes = 0, sumUs = 0, maxUs = 0;
  uint32_t phase = 0;
};

void Fill(void* user, Uint8* stream, int len) {
  Tone& t = *static_cast<Tone*>(user);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const bool on = t.on.load();
  for (int i = 0; i < len / 2; ++i) out[i] = on && (t.phase++ / 55) % 2 ? 8000 : 0;
  if (const uint64_t at = t.switchedAt.exchange(0)) {
    const uint64_t us = (SDL_GetPerformanceCounter() - at) * 1000000 / SDL_GetPerformanceFrequency();
    ++t.changes;
    t.sumUs += us;
    t.maxUs = std::max(t.maxUs, us);
  }
}

int Audio(double seconds) {
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
    return 1;
  }
  Tone tone;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 480;
  want.callback = Fill;
  want.userdata = &tone;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::printf("audio absent: %s\n", SDL_GetError());
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  const uint32_t end = SDL_GetTicks() + static_cast<uint32_t>(seconds * 1000);
  while (SDL_GetTicks() < end) {
    SDL_Delay(100);
    SDL_LockAudioDevice(device);
    tone.on = !tone.on;
    tone.switchedAt = SDL_GetPerformanceCounter();
    SDL_UnlockAudioDevice(device);
  }
  SDL_CloseAudioDevice(device);
  std::printf(
      "audio open: %llu changes, latency switch->callback mean %.2f ms, max %.2f ms\n",
      static_cast<unsigned long long>(tone.changes),
      tone.changes ? static_cast<double>(tone.sumUs) / 1000.0 / static_cast<double>(tone.changes) : 0.0,
      static_cast<double>(tone.maxUs) / 1000.0);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "audio") return Audio(std::atof(argv[2]));
  const int w = argc > 2 ? std::atoi(argv[1]) : 1280;
  const int h = argc > 2 ? std::atoi(argv[2]) : 960;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Bare SDL window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                        h, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return 1;
  }
  bool white = true;
  const auto draw = [&] {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const Uint8 v = white ? 255 : 0;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, v, v, v));
    SDL_UpdateWindowSurface(window);
  };
  draw();
  SDL_Event e;
  while (SDL_WaitEvent(&e)) {
    if (e.type == SDL_QUIT) break;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      if (e.key.keysym.sym == SDLK_ESCAPE) break;
      white = !white;
      draw();
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) draw();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
