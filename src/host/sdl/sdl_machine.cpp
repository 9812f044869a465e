// The window's set-up and its stop: SDL's video, the window in its first size and place, the
// devices that open after the first picture, and everything closed again when the machine stops.
#include "host/sdl/sdl_machine.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/phosphor.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

namespace {
constexpr int kMaxDisplays = 8;

// The window opens its input method in the plain C locale: the game reads where keys are, never
// what they type, and reading the user's language's compose tables would cost more start-up time
// than all the rest of the window. The environment is put back at once.
bool InitVideo() {
  const char* was = std::getenv("LC_ALL");
  const std::string saved = was != nullptr ? was : "";
  setenv("LC_ALL", "C", 1);
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (was != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  return ok;
}

// The window's first size and place: --scale names the size; otherwise the settings' window, as
// far as the displays there are now allow, else the default for the desktop.
view::Start FirstWindow(const WindowOptions& options, bool hercules) {
  view::Rect displays[kMaxDisplays];
  int count = 0;
  const int available = SDL_GetNumVideoDisplays();
  for (int i = 0; i < available && count < kMaxDisplays; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) == 0) displays[count++] = {r.x, r.y, r.w, r.h};
  }
  const view::Size desktop = count > 0 ? view::Size{displays[0].w, displays[0].h} : view::Size{};
  view::Start start{view::InitialWindowSize(options.scale, hercules, desktop), std::nullopt};
  if (!options.window) return start;
  const WindowPlace& w = *options.window;
  std::optional<view::Point> place;
  if (w.x && w.y) place = view::Point{*w.x, *w.y};
  const view::Start restored =
      view::RestoredWindow({w.w, w.h}, place, std::span<const view::Rect>(displays, std::size_t(count)));
  start.place = restored.place;
  if (options.scale == 0) start.size = restored.size;
  return start;
}

}  // namespace

void SdlMachine::SetGameSender(GameSender* sender) {
  host_->machineKeys.SetGameSender(sender);
}

SdlMachine::SdlMachine(const MachineOptions& options, const WindowOptions& window, PlayerChanges* changes)
    : MachineHost(options),
      host_(std::make_unique<Host>(*this, static_cast<MachineKeysHost&>(*this), options, window, changes)) {
  Host& h = *host_;
  // Our own software scaling into the window's pixels (MIT-SHM on X11) beats a texture round trip
  // on machines without a real graphics driver and costs nothing extra on those with one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM belong to main, which turns them into the close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!InitVideo()) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  const view::Start start = FirstWindow(window, options.hercules);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int x = start.place ? start.place->x : int(SDL_WINDOWPOS_CENTERED);
  const int y = start.place ? start.place->y : int(SDL_WINDOWPOS_CENTERED);
  const std::string title(kProgramTitle);
  h.window = SDL_CreateWindow(title.c_str(), x, y, start.size.w, start.size.h, flags);
  if (h.window == nullptr) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("SDL window: " + why);
  }
  SDL_SetWindowMinimumSize(h.window, 320, 240);
  h.display = LinkDisplay(h.window);
  // A key during a frame's wait starts the frame early, on the steady clock of a recording too
  // (which keeps each early start); a replay starts its frames where its recording has them.
  SetEarlyFrames(window.earlyFrames);
  // Leaving a fullscreen start gives the window its own size back.
  h.windowedW = start.size.w, h.windowedH = start.size.h;
  h.settleUntilUs = h.clock.Us() + kSettleUs;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(h.window, &mode) == 0 && mode.refresh_rate > 0)
    h.displayPeriodUs = 1000000 / uint64_t(mode.refresh_rate);
  h.blank.assign(720 * 348, 0);
  h.audio.SetVolume(Volume());
  PrepareFramebuffer();
  // The first picture paints the whole window, bars included; the sound device and the pads open
  // after it (OpenDevices), so that it comes sooner.
}

void SdlMachine::OpenDevices() {
  Host& h = *host_;
  h.shownOnce = true;
  h.audio.Open();  // no device: silent
  h.pads.Open();   // the pads already plugged in arrive as events
  h.padReader.Restart(ClockUs());
}

SdlMachine::~SdlMachine() {
  SdlMachine::OnStop();
  host_->pads.Close();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlMachine::PadCount() const {
  return host_->pads.Count();
}

uint32_t SdlMachine::WindowId() const {
  return host_->window != nullptr ? SDL_GetWindowID(host_->window) : 0;
}

bool SdlMachine::AudioOpen() const {
  return host_->audio.IsOpen();
}
AudioStats SdlMachine::AudioStatistics() const {
  return host_->audio.Stats();
}
const char* SdlMachine::WindowTitle() const {
  return host_->window != nullptr ? SDL_GetWindowTitle(host_->window) : "";
}

void SdlMachine::OnSpeakerChange(const SpeakerChange& change) {
  host_->audio.Push(change);
}

void SdlMachine::OnStop() {
  Host& h = *host_;
  PixelsWarm();
  h.settings.Flush();  // handed over; the keeper's owner waits for the disk
  // The window goes first: closing the sound device waits for its thread (a buffer's time or
  // more, by the driver), and the player should not look at a dead window meanwhile.
  if (h.window != nullptr) {
    Capture(false);
    if (h.shadow != nullptr) SDL_FreeSurface(h.shadow), h.shadow = nullptr;
    h.framebuffer = nullptr;
    SDL_DestroyWindow(h.window);
    SDL_PumpEvents();  // the display server hears of it now, not at the next call
    h.window = nullptr;
  }
  h.audio.Close();
}

}  // namespace kal
