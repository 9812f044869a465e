#include "host/sdl/sdl_machine.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/settings_keeper.h"
#include "host/host_clock.h"
#include "host/page_scaler.h"
#include "host/phosphor.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_keys.h"
#include "host/view.h"

namespace kal {

namespace {
constexpr int kMouseButtons = 3;     // left, right, middle as HostMouseButton numbers them
constexpr uint64_t kPumpUs = 50000;  // a long wait still answers the window manager this often
constexpr uint64_t kPumpEveryUs = 1000;
constexpr uint64_t kLeadUs = 4000;  // how far the machine clock may run ahead of real time
// The desktop places, sizes and decorates a window for a while after it opens and after a
// fullscreen switch; those moves are not the player's and are not kept.
constexpr uint64_t kSettleUs = 1000000;
constexpr uint64_t kTitleUs = 2000000;  // how long the volume shows in the title
constexpr const char* kTitle = "Kaldreon";
constexpr int kMaxDisplays = 8;
// On the steady clock a polling game runs every pass the headless machine would; it runs them in
// bursts this far ahead of real time and rests in between.
constexpr uint64_t kSteadyLeadUs = 20000;
constexpr uint64_t kTitleNoteUs = 4000000;  // how long the title says where a screenshot went
constexpr uint64_t kPadStepMaxUs = 50000;   // the longest stretch one reading of the right stick moves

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

int ButtonNumber(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}
}  // namespace

struct SdlMachine::Host {
  HostClock clock;
  uint64_t floorUs = 0;  // the machine clock never reads less (see Advance)
  uint64_t lastPumpUs = 0;
  int windowedW = 0, windowedH = 0;  // the window's size before fullscreen
  SdlAudio audio{clock};
  SDL_Window* window = nullptr;
  SDL_Surface* framebuffer = nullptr;  // the window's pixels, or a 32-bit stand-in for them
  SDL_Surface* shadow = nullptr;       // the stand-in when the window is not 32-bit
  bool framebufferStale = true;
  bool repaint = false;
  PageScaler scaler;
  view::MotionScaler motion;
  std::vector<uint8_t> blank;  // what a closed screen shows
  int srcW = 640, srcH = 200;
  uint64_t shownChange = ~uint64_t(0);
  bool shownOpen = false;
  uint64_t lastPresentUs = 0;
  uint64_t displayPeriodUs = 16667;
  bool captured = false;
  std::bitset<std::size_t(HostKey::Count)> keysDown;  // what the game has been told is held
  HostKeys keyboardHeld, padHeld;                     // what each holds: the game hears either
  bool buttonsDown[kMouseButtons] = {};
  bool swallowUp[kMouseButtons] = {};
  SettingsKeeper* keeper = nullptr;
  ScaleMode scaleMode = ScaleMode::Sharp;
  uint64_t settleUntilUs = 0;  // window moves before this are the desktop's (kSettleUs)
  uint64_t titleUntilUs = 0;   // the volume is in the title until then; 0: the plain title
  char title[64] = {};
  bool steady = false;  // the headless machine's clock, paced to real time
  Gamepads pads;
  uint64_t lastPadUs = 0;
  bool shownOnce = false;  // the first picture is up: the slower devices may open now
  bool focusLost = false, minimised = false;
};

namespace {

// The window's first size and place: --scale names the size; otherwise the settings' window, as
// far as the displays there are now allow, else the default for the desktop.
view::Start FirstWindow(const MachineOptions& options) {
  view::Rect displays[kMaxDisplays];
  int count = 0;
  const int available = SDL_GetNumVideoDisplays();
  for (int i = 0; i < available && count < kMaxDisplays; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) == 0) displays[count++] = {r.x, r.y, r.w, r.h};
  }
  const view::Size desktop = count > 0 ? view::Size{displays[0].w, displays[0].h} : view::Size{};
  view::Start start{view::InitialWindowSize(options.scale, options.hercules, desktop), std::nullopt};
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

SdlMachine::SdlMachine(const MachineOptions& options, SettingsKeeper* keeper)
    : MachineHost(options), host_(std::make_unique<Host>()) {
  Host& h = *host_;
  h.keeper = keeper;
  h.scaleMode = options.scaleMode;
  h.steady = options.steadyClock;
  // Our own software scaling into the window's pixels (MIT-SHM on X11) beats a texture round trip
  // on machines without a real graphics driver and costs nothing extra on those with one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM belong to main, which turns them into the close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!InitVideo()) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  const view::Start start = FirstWindow(options);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int x = start.place ? start.place->x : int(SDL_WINDOWPOS_CENTERED);
  const int y = start.place ? start.place->y : int(SDL_WINDOWPOS_CENTERED);
  h.window = SDL_CreateWindow(kTitle, x, y, start.size.w, start.size.h, flags);
  if (h.window == nullptr) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("SDL window: " + why);
  }
  SDL_SetWindowMinimumSize(h.window, 320, 240);
  // Leaving a fullscreen start gives the window its own size back.
  h.windowedW = start.size.w, h.windowedH = start.size.h;
  h.settleUntilUs = h.clock.Us() + kSettleUs;
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(host_->window, &mode) == 0 && mode.refresh_rate > 0)
    host_->displayPeriodUs = 1000000 / uint64_t(mode.refresh_rate);
  host_->blank.assign(720 * 348, 0);
  host_->audio.SetVolume(Volume());
  // The first picture paints the whole window, bars included; the sound device and the pads open
  // after it (OpenDevices), so that it comes sooner.
}

void SdlMachine::OpenDevices() {
  Host& h = *host_;
  h.shownOnce = true;
  h.audio.Open();  // no device: silent
  h.pads.Open();   // the pads already plugged in arrive as events
  h.lastPadUs = ClockUs();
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

uint64_t SdlMachine::ClockUs() const {
  if (host_->steady) return host_->floorUs;
  return std::max(host_->clock.Us(), host_->floorUs);
}

// The clock the window's own pacing (the display's rate) is measured on: real time.
uint64_t SdlMachine::PaceUs() const {
  return host_->steady ? host_->clock.Us() : ClockUs();
}

// Real time passes by itself, but every call still occupies at least its slot of machine time, so
// that a burst of speaker clicks has the length it has on the PC however fast the host runs it.
// The machine clock may run a little ahead of real time; beyond that, real time catches up. On the
// steady clock only the slots move the machine clock, as on the headless machine; a machine that
// fell behind real time (a slow host) catches up in its waits.
void SdlMachine::Advance(uint64_t us) {
  Host& h = *host_;
  const uint64_t real = h.clock.Us();
  h.floorUs = (h.steady ? h.floorUs : std::max(real, h.floorUs)) + us;
  const uint64_t lead = h.steady ? kSteadyLeadUs : kLeadUs;
  if (h.floorUs > real + lead) h.clock.SleepUntil(h.floorUs - lead / 2);
}

// Loading takes no real time: when a file call puts the machine clock ahead, real time is taken
// to have caught up at once instead of being waited for.
void SdlMachine::AdvanceFile(uint64_t us) {
  Host& h = *host_;
  const uint64_t real = h.clock.Us();
  h.floorUs = (h.steady ? h.floorUs : std::max(real, h.floorUs)) + us;
  if (h.floorUs > real) h.clock.Skip(h.floorUs - real);
}

void SdlMachine::WaitUntil(uint64_t us) {
  Host& h = *host_;
  h.audio.Rest();
  for (;;) {
    const uint64_t now = PaceUs();
    if (now >= us) break;
    uint64_t until = std::min(us, now + kPumpUs);
    // A picture held back by the display's rate is shown when its time comes.
    if (h.window != nullptr && PictureChanged()) {
      const uint64_t showAt = h.lastPresentUs + h.displayPeriodUs;
      if (showAt <= now) {
        PresentNow();
        continue;
      }
      until = std::min(until, showAt);
    }
    h.clock.SleepUntil(until);
    // Events stay queued for the next poll; pumping keeps the window manager's pings answered.
    if (h.window != nullptr && until == now + kPumpUs) SDL_PumpEvents();
  }
  if (h.steady) h.floorUs = std::max(h.floorUs, us);
}

void SdlMachine::Capture(bool on) {
  Host& h = *host_;
  if (h.window == nullptr) on = false;
  if (on == h.captured) return;
  // Relative mode hides the pointer and keeps it in the window; motion comes as raw deltas.
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  h.captured = on;
  h.motion.Reset();
}

// What the game believes held when the window loses the keyboard is let go, or a key released
// in another window would stay down in the game for ever.
void SdlMachine::ReleaseAll() {
  Host& h = *host_;
  for (std::size_t k = 0; k < h.keysDown.size(); ++k)
    if (h.keysDown[k]) HostKeyUp(HostKey(k));
  h.keysDown.reset();
  h.keyboardHeld.reset();
  h.padHeld.reset();  // read again from the pads at the next poll
  for (int b = 0; b < 2; ++b)
    if (h.buttonsDown[b]) HostMouseButton(b, false);
  for (int b = 0; b < kMouseButtons; ++b) h.buttonsDown[b] = h.swallowUp[b] = false;
}

void SdlMachine::ToggleFullscreen() {
  Host& h = *host_;
  if (h.window == nullptr) return;
  const bool full = (SDL_GetWindowFlags(h.window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (!full) SDL_GetWindowSize(h.window, &h.windowedW, &h.windowedH);
  SDL_SetWindowFullscreen(h.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Back in a window, ask for its old size again: not every desktop restores it by itself.
  if (full && h.windowedW > 0) SDL_SetWindowSize(h.window, h.windowedW, h.windowedH);
  h.framebufferStale = true;
  h.repaint = true;
  h.settleUntilUs = h.clock.Us() + kSettleUs;
  if (h.keeper != nullptr) h.keeper->SetFullscreen(!full);
}

// The window's size and place as the player left it, kept for the next run; not while it is
// fullscreen, maximised or minimised (the next run opens as a plain window), and not while the
// desktop is still placing it.
void SdlMachine::KeepWindowPlace() {
  Host& h = *host_;
  if (h.keeper == nullptr || h.window == nullptr || h.clock.Us() < h.settleUntilUs) return;
  const Uint32 flags = SDL_GetWindowFlags(h.window);
  if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) return;
  WindowPlace p;
  SDL_GetWindowSize(h.window, &p.w, &p.h);
  int x = 0, y = 0;
  SDL_GetWindowPosition(h.window, &x, &y);
  // SDL reports where the window's inside is, and a window manager puts a new window's frame
  // where it is asked: the frame's corner is kept, or the window would creep down by its title
  // bar every run.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(h.window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  p.x = x - left, p.y = y - top;
  h.keeper->SetWindow(p);
}

void SdlMachine::OnVolumeKey(VolumeKey key) {
  Host& h = *host_;
  const int now = Volume();
  SetVolume(VolumeAfter(key, now));
  const int v = Volume();
  h.audio.SetVolume(v);
  if (h.keeper != nullptr) h.keeper->SetVolume(v);
  // Plain ASCII: a title beyond it reaches X11 window managers only in a UTF-8 locale.
  if (v == 0) {
    std::snprintf(h.title, sizeof h.title, "%s - muted", kTitle);
  } else {
    std::snprintf(h.title, sizeof h.title, "%s - volume %d%%", kTitle, v);
  }
  SDL_SetWindowTitle(h.window, h.title);
  h.titleUntilUs = h.clock.Us() + kTitleUs;
}

// A note (the volume, where a screenshot went) leaves the title when its time is over.
void SdlMachine::ShowTitle(uint64_t now) {
  Host& h = *host_;
  if (h.titleUntilUs != 0 && now >= h.titleUntilUs) {
    SDL_SetWindowTitle(h.window, kTitle);
    h.titleUntilUs = 0;
  }
}

void SdlMachine::PollHost() {
  Host& h = *host_;
  if (h.window == nullptr) return;
  // The game may make many machine calls in a frame; asking the display server once a
  // millisecond is plenty and spares the system calls.
  const uint64_t now = h.clock.Us();
  if (now - h.lastPumpUs >= kPumpEveryUs || now < h.lastPumpUs) {
    SDL_PumpEvents();
    h.lastPumpUs = now;
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT:  // the window's close button
        HostClose();
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        h.pads.Handle(e);
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(e.key);
        break;
      case SDL_MOUSEMOTION:
        OnMouseMotion(e.motion);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        OnMouseButton(e.button);
        break;
      default:
        break;
    }
  }
  ReadPads();
  if (Options().pauseOnFocusLoss && (h.focusLost || h.minimised) && !Leaving()) StandStill();
  if (h.repaint) Repaint();
  ShowTitle(now);
  if (h.keeper != nullptr) h.keeper->Tick(now);
}

// What the pads hold goes to the game like the keyboard's keys; the right stick moves the mouse
// by the machine time since the last reading.
void SdlMachine::ReadPads() {
  Host& h = *host_;
  h.pads.Update(h.clock.Us());
  if (h.pads.Count() == 0 && h.padHeld.none()) return;
  const HostKeys held = h.pads.Held();
  if (held != h.padHeld) {
    const HostKeys changed = held ^ h.padHeld;
    h.padHeld = held;
    for (std::size_t k = 0; k < changed.size(); ++k)
      if (changed[k]) SyncKey(HostKey(k));
  }
  const uint64_t now = ClockUs();
  int dx = 0, dy = 0;
  h.pads.Motion(std::min(now - std::min(now, h.lastPadUs), kPadStepMaxUs), dx, dy);
  h.lastPadUs = now;
  if (dx != 0 || dy != 0) HostMouseMotion(dx, dy);
}

// A key is down for the game while the keyboard or a pad holds it.
void SdlMachine::SyncKey(HostKey key) {
  Host& h = *host_;
  const std::size_t k = std::size_t(key);
  const bool want = h.keyboardHeld[k] || h.padHeld[k];
  if (want == h.keysDown[k]) return;
  if (want) {
    HostKeyDown(key);
  } else {
    HostKeyUp(key);
  }
  h.keysDown[k] = want;
}

// The window unfocused or minimised: the PC stands still where it is, no frames, no ticks, the
// speaker silent, the process asleep on the display connection. The clock is held back by the
// time it stood, so the machine goes on from the very microsecond it stopped at.
void SdlMachine::StandStill() {
  Host& h = *host_;
  const uint64_t from = h.clock.Us();
  h.audio.Hold(true);
  SDL_SetWindowTitle(h.window, "Kaldreon (paused)");
  // A close or a signal is taken at once (within a tenth of a second for a signal, which wakes
  // no display connection); the way out then never stands still again (Leaving).
  bool closed = false;
  while (h.window != nullptr && (h.focusLost || h.minimised) && !Leaving()) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
    if (e.type == SDL_QUIT) {
      closed = true;
      break;
    }
    if (e.type == SDL_WINDOWEVENT) OnWindowEvent(e.window);
    if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) h.pads.Handle(e);
    if (h.repaint) Repaint();
    // Keys, the mouse and the pads' buttons meanwhile are not the game's.
  }
  h.clock.Hold(h.clock.Us() - from);
  // Stamped once the clock is back where the PC stood: at the time it came, the close would
  // wait for as long as the window stood still.
  if (closed) HostClose();
  h.lastPumpUs = h.clock.Us();
  h.audio.Hold(false);
  h.titleUntilUs = 0;
  if (h.window != nullptr) SDL_SetWindowTitle(h.window, "Kaldreon");
}

void SdlMachine::OnScreenshot(std::string_view file, bool saved) {
  Host& h = *host_;
  if (h.window == nullptr) return;
  const std::string title = saved ? "Kaldreon: screenshot saved to " + std::string(file)
                                  : "Kaldreon: the screenshot could not be saved to " + std::string(file);
  SDL_SetWindowTitle(h.window, title.c_str());
  h.titleUntilUs = h.clock.Us() + kTitleNoteUs;
}

void SdlMachine::OnWindowEvent(const SDL_WindowEvent& e) {
  Host& h = *host_;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      h.framebufferStale = true;
      h.repaint = true;
      KeepWindowPlace();
      break;
    case SDL_WINDOWEVENT_MOVED:
      KeepWindowPlace();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      h.repaint = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      h.focusLost = false;
      Capture(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      h.focusLost = true;
      Capture(false);
      ReleaseAll();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      h.minimised = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      h.minimised = false;
      break;
    default:
      break;
  }
}

// F11, Alt+Enter and F12 go to the machine like any key; it keeps them from the game. A key goes
// up for the game only if the game was told it went down.
void SdlMachine::OnKey(const SDL_KeyboardEvent& e) {
  Host& h = *host_;
  // The volume keys are the machine's: the game hears neither them nor (their key never having
  // gone down for it) their release.
  if (e.type == SDL_KEYDOWN) {
    if (const auto volume = VolumeKeyOf(e.keysym)) {
      OnVolumeKey(*volume);
      return;
    }
  }
  const auto key = HostKeyFromScancode(e.keysym.scancode);
  if (!key) return;
  const std::size_t k = std::size_t(*key);
  if (e.type == SDL_KEYDOWN && h.keysDown[k]) {
    if (e.repeat != 0) HostKeyDown(*key, true);  // the keyboard's repeat sends the make code again
    h.keyboardHeld.set(k);
    return;
  }
  h.keyboardHeld[k] = e.type == SDL_KEYDOWN;
  SyncKey(*key);
}

void SdlMachine::OnMouseMotion(const SDL_MouseMotionEvent& e) {
  Host& h = *host_;
  if (!h.captured) return;
  int dx = 0, dy = 0;
  h.motion.Move(e.xrel, e.yrel, dx, dy);
  if (dx != 0 || dy != 0) HostMouseMotion(dx, dy);
}

void SdlMachine::OnMouseButton(const SDL_MouseButtonEvent& e) {
  Host& h = *host_;
  const int b = ButtonNumber(e.button);
  if (b < 0) return;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    if (b == 2) {  // the middle button hands the pointer back to the desktop
      Capture(false);
      h.swallowUp[b] = true;
    } else if (!h.captured) {
      // The click that takes the pointer back is the machine's, not a shot in the game.
      Capture(true);
      h.swallowUp[b] = true;
    } else {
      HostMouseButton(b, true);
      h.buttonsDown[b] = true;
    }
  } else if (h.swallowUp[b]) {
    h.swallowUp[b] = false;
  } else if (h.buttonsDown[b]) {
    HostMouseButton(b, false);
    h.buttonsDown[b] = false;
  }
}

bool SdlMachine::EnsureFramebuffer() {
  Host& h = *host_;
  if (h.window == nullptr) return false;
  // A resize does not always announce itself (a fullscreen switch without a window manager):
  // the window's own size is the authority.
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(h.window, &pw, &ph);
  if (h.framebuffer != nullptr && (h.framebuffer->w != pw || h.framebuffer->h != ph))
    h.framebufferStale = true;
  if (h.framebufferStale || h.framebuffer == nullptr) {
    h.framebufferStale = false;
    SDL_Surface* win = SDL_GetWindowSurface(h.window);
    if (win == nullptr) return false;
    if (h.shadow != nullptr) SDL_FreeSurface(h.shadow), h.shadow = nullptr;
    h.framebuffer = win;
    if (win->format->BytesPerPixel != 4) {
      h.shadow = SDL_CreateRGBSurfaceWithFormat(0, win->w, win->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (h.shadow == nullptr) return false;
      h.framebuffer = h.shadow;
    }
    const SDL_PixelFormat* f = h.framebuffer->format;
    const PhosphorRgb fg = PhosphorColour(ChosenPhosphor(Options().colour, Options().hercules));
    h.scaler.SetColours(SDL_MapRGB(f, 0, 0, 0), SDL_MapRGB(f, fg.r, fg.g, fg.b), f->Rshift, f->Gshift,
                        f->Bshift);
    h.scaler.Configure(h.srcW, h.srcH, h.framebuffer->w, h.framebuffer->h, h.scaleMode);
    const view::Rect pic = h.scaler.Picture();
    // Motion is measured in window coordinates, which differ from pixels on a high-density screen.
    int winW = 0, winH = 0;
    SDL_GetWindowSize(h.window, &winW, &winH);
    const double density = winW > 0 ? double(h.framebuffer->w) / winW : 1.0;
    h.motion.Configure({int(pic.w / density), int(pic.h / density)}, {h.srcW, h.srcH});
  }
  return true;
}

bool SdlMachine::PictureChanged() const {
  const Surface& s = const_cast<SdlMachine*>(this)->gfx();
  return s.ChangeCount() != host_->shownChange || s.IsOpen() != host_->shownOpen;
}

void SdlMachine::PresentNow() {
  Host& h = *host_;
  // Counted as an attempt even when the window has no pixels to give (minimised, mid-resize):
  // the next try waits for the display's rate instead of spinning.
  h.lastPresentUs = PaceUs();
  if (!EnsureFramebuffer()) return;
  Surface& s = gfx();
  const bool open = s.IsOpen();
  const int w = open ? s.Width() : h.srcW, ht = open ? s.Height() : h.srcH;
  if (w != h.srcW || ht != h.srcH) {  // a new screen mode
    h.srcW = w, h.srcH = ht;
    h.framebufferStale = true;
    if (!EnsureFramebuffer()) return;
  }
  std::span<const uint8_t> page = open ? s.ShownPixels() : std::span<const uint8_t>(h.blank);
  SDL_Surface* fb = h.framebuffer;
  if (SDL_MUSTLOCK(fb)) SDL_LockSurface(fb);
  const PageScaler::Damage d = h.scaler.Draw(page, static_cast<uint32_t*>(fb->pixels), fb->pitch, h.repaint);
  if (SDL_MUSTLOCK(fb)) SDL_UnlockSurface(fb);
  h.repaint = false;
  h.shownChange = s.ChangeCount();
  h.shownOpen = open;
  Show(d);
  if (!h.shownOnce) OpenDevices();
}

// All of a picture's rectangles go in one update, so the desktop never shows half of one; the
// window system copies only those, not the box around stars spread over the whole field.
void SdlMachine::Show(const PageScaler::Damage& d) {
  Host& h = *host_;
  if (d.count <= 0) return;
  SDL_Rect rects[PageScaler::Damage::kMax];
  for (int i = 0; i < d.count; ++i) {
    const view::Rect& r = d.rects[i];
    rects[i] = {r.x, r.y, r.w, r.h};
    if (h.shadow != nullptr) SDL_BlitSurface(h.shadow, &rects[i], SDL_GetWindowSurface(h.window), &rects[i]);
  }
  SDL_UpdateWindowSurfaceRects(h.window, rects, d.count);
}

// After a resize or an expose: the last complete picture again, never the page being drawn.
// Before the first picture there is nothing to repaint: that picture paints everything.
void SdlMachine::Repaint() {
  Host& h = *host_;
  if (!h.shownOnce) return;
  if (!EnsureFramebuffer()) return;
  SDL_Surface* fb = h.framebuffer;
  if (SDL_MUSTLOCK(fb)) SDL_LockSurface(fb);
  const PageScaler::Damage d =
      h.scaler.Draw(h.scaler.Last(), static_cast<uint32_t*>(fb->pixels), fb->pitch, true);
  if (SDL_MUSTLOCK(fb)) SDL_UnlockSurface(fb);
  h.repaint = false;
  Show(d);
}

void SdlMachine::Present(bool frameEnd) {
  Host& h = *host_;
  if (h.window == nullptr) return;
  if (!PictureChanged() && !h.repaint) return;
  // In a busy wait the game may draw between every poll: show it at most at the display's rate.
  if (!frameEnd && PaceUs() < h.lastPresentUs + h.displayPeriodUs) return;
  PresentNow();
}

// Sleeps until deadline or until the host has an event; true when an event came.
bool SdlMachine::WaitForEvent(uint64_t deadline) {
  Host& h = *host_;
  const uint64_t now = PaceUs();
  if (now >= deadline) return false;
  const uint64_t rest = deadline - now;
  if (h.window == nullptr || rest < 1000) {
    h.clock.SleepUntil(deadline);
    return false;
  }
  // SDL waits on the display connection itself: no polling while nothing happens. Its timeout is
  // in whole milliseconds, rounded up: a tick is at most a millisecond late, for one wake-up less.
  const bool event = SDL_WaitEventTimeout(nullptr, int((rest + 999) / 1000)) == 1;
  h.lastPumpUs = h.clock.Us();  // it has just asked the display server
  return event;
}

void SdlMachine::PresentDue(uint64_t now) {
  Host& h = *host_;
  if (h.window != nullptr && PictureChanged() && now >= h.lastPresentUs + h.displayPeriodUs) PresentNow();
}

// The game polls and nothing happened: sleep until the machine's next tick or script action, a
// host event, or the time a held-back picture may be shown, whichever comes first.
void SdlMachine::Idle() {
  Host& h = *host_;
  if (h.steady) {
    // The machine clock stays where it is, as on the headless machine; the host rests while the
    // machine is far enough ahead of real time, until it is level or an event comes.
    const uint64_t real = h.clock.Us();
    PresentDue(real);
    if (h.floorUs > real + kSteadyLeadUs / 2) {
      uint64_t deadline = h.floorUs;
      if (h.window != nullptr && PictureChanged())
        deadline = std::min(deadline, h.lastPresentUs + h.displayPeriodUs);
      h.audio.Rest();
      WaitForEvent(deadline);
      PresentDue(h.clock.Us());
    }
    return;
  }
  const uint64_t now = ClockUs();
  PresentDue(now);
  uint64_t deadline = std::max(NextWakeUs(), now);
  if (h.window != nullptr && PictureChanged())
    deadline = std::min(deadline, h.lastPresentUs + h.displayPeriodUs);
  h.audio.Rest();
  WaitForEvent(deadline);
  PresentDue(PaceUs());
}

void SdlMachine::OnSpeakerChange(const SpeakerChange& change) {
  host_->audio.Push(change);
}

void SdlMachine::OnStop() {
  Host& h = *host_;
  if (h.keeper != nullptr) h.keeper->Flush();  // handed over; the keeper's owner waits for the disk
  h.audio.Close();
  if (h.window != nullptr) {
    Capture(false);
    if (h.shadow != nullptr) SDL_FreeSurface(h.shadow), h.shadow = nullptr;
    h.framebuffer = nullptr;
    SDL_DestroyWindow(h.window);
    h.window = nullptr;
  }
}

}  // namespace kal
