// The window's set-up and its stop: SDL's video, the window in its first size and place, the
// devices that open after the first picture, and everything closed again when the machine stops.
#include "host/sdl/sdl_machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/phosphor.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

namespace {
constexpr int kMaxDisplays = 8;

// An environment variable set for the time of the video's set-up and put back after it, so that
// nothing else of the run (nor a program it starts) sees it.
class SetUpEnv {
 public:
  SetUpEnv(const char* name, const char* value) : name_(name) {
    const char* was = std::getenv(name);
    had_ = was != nullptr;
    if (had_) saved_ = was;
    setenv(name, value, 1);
  }
  ~SetUpEnv() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  SetUpEnv(const SetUpEnv&) = delete;
  SetUpEnv& operator=(const SetUpEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

bool Executable(const std::string& file) {
  return access(file.c_str(), X_OK) == 0;
}

// SDL joins the session bus as its video starts (the screensaver's inhibition, the input
// method). Where no bus is named and the user has none running, libdbus would fork and look for
// dbus-launch along the PATH to start one for the display: a millisecond before the window, for
// nothing where there is no dbus-launch to find. Only then is the bus named as one that does not
// exist, and SDL goes on without it at once, as it would have after the search; a desktop's bus
// (named, or the user's own in the runtime directory) and a machine that can launch one are
// left as they are.
bool NoSessionBusToFind() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus {};
  if (runtime != nullptr && *runtime != '\0' && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0)
    return false;
  if (Executable("/usr/bin/dbus-launch")) return false;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && Executable(std::string(dir) + "/dbus-launch")) return false;
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return true;
}

// The window opens its input method in the plain C locale: the game reads where keys are, never
// what they type, and reading the user's language's compose tables would cost more start-up time
// than all the rest of the window.
bool InitVideo() {
  SetUpEnv locale("LC_ALL", "C");
  std::optional<SetUpEnv> noBus;
  if (NoSessionBusToFind()) noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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
