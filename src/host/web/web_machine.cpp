#include "host/web/web_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/held_input.h"
#include "host/machine_clock.h"
#include "host/machine_keys.h"
#include "host/machine_menu.h"
#include "host/menu_action.h"
#include "host/menu_overlay.h"
#include "host/pads.h"
#include "host/page_scaler.h"
#include "host/phosphor.h"
#include "host/view.h"
#include "host/web/web_keys.h"
#include "machine/font.h"

// The browser's side of the machine, in web_machine.js. The sleeps and the store's opening
// hand the tab back to the browser and resume the game where it stopped (Asyncify imports).
extern "C" {
void kal_host_init(void* machine, const char* gameDir, const char* storeDir);
void kal_host_gone();
int kal_host_store_open();
void kal_host_sleep(double ms, int wakeOnInput);
void kal_host_wake();
void kal_host_view_size(int* width, int* height);
void kal_host_picture(const uint32_t* rgba, int width, int height, const int* rects, int count,
                      const uint8_t* page, int pageWidth, int pageHeight);
void kal_host_flush();
void kal_host_speaker(double timeUs, int divisor);
void kal_host_audio_clock(double nowUs);
void kal_host_audio_stop();
void kal_host_fullscreen();
void kal_host_pointer(int captured);
void kal_host_end(int code);
void kal_host_volume(int percent);
void kal_host_note(const char* text);
void kal_host_paused(int paused, int why, double clockUs, double frames, double ticks);
void kal_host_menu(int open);
void kal_host_menu_rows(int x, int width, int top, int rowHeight, int rows, int textX, int glyphWidth);
void kal_host_keep(const char* choices);
int kal_host_pads(int* state, int maxPads);
}

namespace kal {

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr uint64_t kYieldEveryUs = 50000;     // the tab is never held longer than this
constexpr uint64_t kHeartbeatUs = 100000;     // the audio thread hears the clock this often
constexpr uint32_t kBlack = 0xFF000000u;      // RGBA bytes, little-endian
constexpr int kMaxView = 8192;                // device pixels across or down, at most
constexpr uint64_t kAwayCheckMs = 1000;       // a machine standing still looks again this often
constexpr uint64_t kMenuPadsEveryMs = 16;     // the menu reads the pads this often while one is there
constexpr uint64_t kEscAfterLockUs = 250000;  // an Esc this soon after the browser freed the pointer freed it

// Why the PC stands still, as the page says it.
enum Why : int { kHidden, kBlurred, kInMenu, kPageMenu };

// The pads as the page reads them (the Gamepad API's standard layout): a bit per button, then the
// four axes scaled to -32767..32767.
constexpr int kPads = 4;
constexpr int kPadInts = 5;

uint64_t WholeUs(double ms) {
  return ms > 0 ? uint64_t(ms * 1000.0) : 0;
}

uint32_t Rgba(PhosphorRgb c) {
  return 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
}

view::Size CanvasCssSize() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  return {int(std::lround(w)), int(std::lround(h))};
}
}  // namespace

struct WebMachine::Host final : MachineKeysHost {
  Host(WebMachine& m, const WindowOptions& given)
      : self(m), window(given), keys(m), pointer(m), machineKeys(m, *this, nullptr) {}

  WebMachine& self;
  WindowOptions window;      // the phosphor, the scaling, the pause (the machine menu may change them)
  MachineClock clock;        // on real time, or (scripted) the headless machine's
  double originMs = 0;       // performance.now() at machine time 0
  uint64_t lastYieldUs = 0;  // real time of the last hand-back to the browser
  uint64_t lastBeatUs = 0;
  bool stopped = false;

  // The canvas at the size of its box in device pixels, drawn by the window's page scaler (sharp
  // or integer, the phosphor's colour); only the places that changed go to the canvas.
  PageScaler scaler;
  std::vector<uint32_t> picture;  // the canvas's pixels
  int viewW = 0, viewH = 0;       // their size
  uint64_t pictureChange = ~uint64_t(0);
  bool pictureOpen = false;
  int width = 640, height = 200;  // the emulated screen's

  uint64_t heldUs = 0;  // real time spent standing still, which the machine never saw
  // While the PC stands still its real time stands at the moment it stopped, so that input that
  // comes meanwhile (the page's menu giving the game up) is the game's at the moment it goes on.
  double stillFromMs = 0;  // 0: not standing still

  // The player's input, as the window has it: the keyboard's and the page's keys, the pointer and
  // the page's taps, the pads, the machine's own keys.
  HeldKeys keys;
  Pointer pointer;
  MachineKeys machineKeys;
  PadReader pads;
  PadClock padClock;
  int padCount = 0;
  uint64_t escFreesUntilUs = 0;  // an Esc down before then freed the pointer (real time)
  bool escSwallowed = false;     // and its release is nobody's either

  bool hidden = false, blurred = false, pageMenu = false;

  // The machine menu over the picture (F1, a pad's Back, the page's Menu button).
  MachineMenu menu;
  MenuActions menuActions;
  bool menuWanted = false;
  Phosphor colour = Phosphor::White;
  uint32_t foreground = 0xFFFFFFFFu;
  bool closeAsked = false;  // the page asked the program to end

  void Looked() {
    keys.Looked();
    pointer.Looked();
  }
  // The pads' state now; false when none is there and none held anything.
  bool ReadPads(std::array<PadState, kPads>& states) {
    int raw[kPads * kPadInts] = {};
    const int count = std::clamp(kal_host_pads(raw, kPads), 0, kPads);
    if (count == 0 && padCount == 0 && !keys.PadsHoldAny()) return false;
    padCount = count;
    for (int p = 0; p < kPads; ++p) {
      const int* r = raw + p * kPadInts;
      states[std::size_t(p)] = {p < count, uint32_t(r[0]), r[1], r[2], r[3], r[4]};
    }
    return true;
  }

  // MachineKeysHost: the volume keys' level is kept for the next visit as the menu's is.
  void SwitchFullscreen() override { kal_host_fullscreen(); }
  void SetSoundVolume(int percent) override {
    kal_host_volume(percent);
    self.KeepChoices(self.CurrentChoices());
  }
  void ShowNote(std::string_view text) override { kal_host_note(std::string(text).c_str()); }
};

// The browser's event handlers. They run while the game sleeps, queue the event on the machine
// clock and wake a resting machine; they never run game code themselves.
struct WebMachine::Events {
  static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (h.stopped) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const auto key = HostKeyFromCode(e->code);
    if (h.menu.IsOpen()) {
      if (down && key) m.MenuKey(*key, e->repeat != 0);
      return key ? EM_TRUE : EM_FALSE;
    }
    // The machine's own chords (the volume), before the game: and not the browser's zoom.
    if (down && h.machineKeys.KeyDown(KeyChordOfKey(e->key, e->ctrlKey != 0, e->altKey != 0), m.RealUs()))
      return EM_TRUE;
    if (!key) return EM_FALSE;
    // Esc frees the pointer, as browsers demand; the machine does it itself, so that it is so in
    // every browser. That Esc is the pointer's and never the game's: a player who only wanted the
    // mouse back does not give up the game.
    if (*key == HostKey::Esc && down && (h.pointer.IsCaptured() || m.RealUs() < h.escFreesUntilUs)) {
      m.Capture(false);
      h.escFreesUntilUs = 0;
      h.escSwallowed = true;
      return EM_TRUE;
    }
    if (*key == HostKey::Esc && !down && h.escSwallowed) {
      h.escSwallowed = false;
      return EM_TRUE;
    }
    // F11 and Alt+Enter go to the machine like any key; it keeps them from the game.
    h.keys.Keyboard(*key, down, down && e->repeat && h.keys.Holds(*key));
    kal_host_wake();
    return KeepFromBrowser(*key, e->ctrlKey || e->metaKey) ? EM_TRUE : EM_FALSE;
  }

  // The DOM numbers left, middle, right from 0. Over the open menu the page hands the clicks in
  // (kal_page_menu_point), for the mouse and the touch screen alike.
  static EM_BOOL Button(int type, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (h.stopped || h.menu.IsOpen()) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    switch (h.pointer.Button(MachineButton(e->button), down)) {
      case Pointer::Wish::Take:
        m.Capture(true);  // in the click's own handler, as the browser demands
        break;
      case Pointer::Wish::GiveBack:
        m.Capture(false);
        break;
      case Pointer::Wish::None:
        break;
    }
    kal_host_wake();
    return down ? EM_TRUE : EM_FALSE;
  }

  static EM_BOOL Move(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (!h.pointer.IsCaptured() || h.stopped) return EM_FALSE;
    h.pointer.Scale(CanvasCssSize(), {h.width, h.height});
    h.pointer.Move(int(e->movementX), int(e->movementY));
    kal_host_wake();
    return EM_FALSE;
  }

  static EM_BOOL Lock(int, const EmscriptenPointerlockChangeEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    // Esc gives the pointer back by the browser's rule, whatever the page wants; that Esc may
    // reach the page after this.
    if (!e->isActive && h.pointer.IsCaptured()) {
      h.pointer.Captured(false);
      h.escFreesUntilUs = m.RealUs() + kEscAfterLockUs;
      kal_host_pointer(0);
    } else if (e->isActive) {
      kal_host_pointer(1);
    }
    return EM_FALSE;
  }

  // The browser refused the pointer (no user gesture, or a frame without the permission): the
  // next click asks again.
  static EM_BOOL LockRefused(int, const void*, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    if (m.host_->pointer.IsCaptured()) {
      m.host_->pointer.Captured(false);
      kal_host_pointer(0);
    }
    return EM_FALSE;
  }

  // The window's own focus only: the handlers hear every element's focus too (they capture), and a
  // button of the page taking the focus from the canvas is no leaving.
  static bool OfWindow(const EmscriptenFocusEvent* e) { return std::string_view(e->nodeName) == "#window"; }

  static EM_BOOL Blur(int, const EmscriptenFocusEvent* e, void* self) {
    if (!OfWindow(e)) return EM_FALSE;
    auto& m = *static_cast<WebMachine*>(self);
    m.host_->blurred = true;
    m.ReleaseAll();
    return EM_FALSE;
  }

  static EM_BOOL Focus(int, const EmscriptenFocusEvent* e, void* self) {
    if (!OfWindow(e)) return EM_FALSE;
    static_cast<WebMachine*>(self)->host_->blurred = false;
    kal_host_wake();
    return EM_FALSE;
  }

  static EM_BOOL Hidden(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    m.host_->hidden = e->hidden != 0;
    if (e->hidden) m.ReleaseAll();
    kal_host_wake();
    return EM_FALSE;
  }

  // The page's own controls: a key by its code, a button, a finger's motion in page pixels over
  // the picture, the page's menu open (the PC stands still), a point or a click over the machine
  // menu (CSS pixels from the canvas's corner), and the page asking the program to end.
  static void PageKey(WebMachine& m, const char* code, bool down) {
    const auto key = HostKeyFromCode(code);
    if (!key || m.host_->stopped) return;
    m.host_->keys.Keyboard(*key, down, false);
    kal_host_wake();
  }
  static void PageButton(WebMachine& m, int b, bool down) {
    if (m.host_->stopped) return;
    m.host_->pointer.Press(b, down);
    kal_host_wake();
  }
  static void PageMotion(WebMachine& m, double dx, double dy) {
    Host& h = *m.host_;
    if (h.stopped) return;
    h.pointer.Scale(CanvasCssSize(), {h.width, h.height});
    h.pointer.Drag(int(std::lround(dx)), int(std::lround(dy)));
    kal_host_wake();
  }
  static void PageMenu(WebMachine& m, bool open) {
    if (m.host_->stopped) return;
    m.host_->pageMenu = open;
    if (open) m.ReleaseAll();
    kal_host_wake();
  }
  static void MenuPoint(WebMachine& m, double x, double y, bool click) {
    Host& h = *m.host_;
    if (!h.menu.IsOpen() || h.viewW <= 0) return;
    const view::Size css = CanvasCssSize();
    if (css.w <= 0 || css.h <= 0) return;
    const int fx = int(x * h.viewW / css.w), fy = int(y * h.viewH / css.h);
    const MenuLayout l = LayOutMenu(h.menu, h.viewW, h.viewH);
    const MenuChoices before = h.menu.Choices();
    if (click) {
      m.TakeMenu(before, h.menu.Click(l.RowAt(fx, fy), l.OnBar(fx), l.ColumnAt(fx)));
    } else {
      const int was = h.menu.Selected();
      h.menu.Point(l.RowAt(fx, fy));
      if (h.menu.Selected() != was) m.ShowMenu();
    }
  }
  static void PageClose(WebMachine& m) {
    if (m.host_->stopped) return;
    m.host_->closeAsked = true;
    m.HostClose();
    kal_host_wake();
  }
};

WebMachine::WebMachine(const MachineOptions& options, const WindowOptions& window, const std::string& store)
    : MachineHost(options), host_(std::make_unique<Host>(*this, window)) {
  Host& h = *host_;
  h.colour = ChosenPhosphor(window.colour, options.hercules);
  h.foreground = Rgba(PhosphorColour(h.colour));
  h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  h.originMs = emscripten_get_now();
  kal_host_init(this, options.dataDir.c_str(), store.c_str());
  kal_host_volume(Volume());
  kal_host_store_open();  // reported on the page when it fails; the game then starts without
  void* self = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Key);
  emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, Events::Button);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, Events::Button);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, Events::Move);
  emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, Events::Lock);
  emscripten_set_pointerlockerror_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE,
                                           Events::LockRefused);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Blur);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Focus);
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
    h.hidden = visibility.hidden != 0;
  emscripten_set_visibilitychange_callback(self, EM_TRUE, Events::Hidden);
  // Start-up took real time; the machine's own time starts now.
  h.originMs = emscripten_get_now();
  h.lastYieldUs = 0;
}

WebMachine::~WebMachine() {
  WebMachine::OnStop();
  emscripten_html5_remove_all_event_listeners();
  kal_host_gone();
}

void WebMachine::LoadScript(std::string_view text) {
  LoadInputScript(text);
  Host& h = *host_;
  if (!h.clock.Virtual()) {
    h.clock.StartVirtual(MachineClock::kLeadUs);
    h.originMs = emscripten_get_now();
  }
}

void WebMachine::ShowEnd(int code) {
  OnStop();
  kal_host_end(code);
}

void WebMachine::ShowRefused(int code) {
  kal_host_end(code);
}

// Real time since the machine's time 0, less the time it stood still.
uint64_t WebMachine::RealUs() const {
  return RealUsAt(emscripten_get_now());
}

uint64_t WebMachine::RealUsAt(double nowMs) const {
  if (host_->stillFromMs > 0) nowMs = std::min(nowMs, host_->stillFromMs);
  const uint64_t us = WholeUs(nowMs - host_->originMs);
  return us > host_->heldUs ? us - host_->heldUs : 0;
}

// Hands the tab to the browser for this long (0: just long enough for its pending work). A
// resting machine also wakes for host input.
void WebMachine::Sleep(uint64_t us, bool wakeOnInput) {
  kal_host_sleep(double(us) / 1000.0, wakeOnInput ? 1 : 0);
  host_->lastYieldUs = RealUs();
}

uint64_t WebMachine::ClockUs() const {
  return host_->clock.Read(RealUs());
}

// The clock's rules are the window's (host/machine_clock.h); a game that computes for long still
// lets the page breathe.
void WebMachine::Advance(uint64_t us) {
  Host& h = *host_;
  const uint64_t real = RealUs();
  if (const auto rest = h.clock.Advance(real, us)) {
    Sleep(*rest - real, false);
  } else if (real - h.lastYieldUs > kYieldEveryUs) {
    Sleep(0, false);
  }
}

void WebMachine::WaitUntil(uint64_t us) {
  Host& h = *host_;
  for (;;) {
    const uint64_t real = RealUs();
    if (real >= us) break;
    Sleep(us - real, false);
  }
  if (h.clock.Virtual()) {
    h.clock.WaitedUntil(us);
  } else if (RealUs() - h.lastYieldUs > kYieldEveryUs) {
    Sleep(0, false);  // a machine that is behind its clock never waits, but the page must
  }
  Heartbeat(ClockUs());
}

void WebMachine::Heartbeat(uint64_t now) {
  Host& h = *host_;
  if (now - h.lastBeatUs < kHeartbeatUs) return;
  h.lastBeatUs = now;
  kal_host_audio_clock(double(now));
}

// The event handlers queue input as it comes; here the releases the game has now seen go, the
// pads are read, and a tab away from the player stands still.
void WebMachine::PollHost() {
  Host& h = *host_;
  if (h.stopped) return;
  h.keys.Poll();
  h.pointer.Poll();
  ReadPads();
  if (h.pageMenu) StandStill(kPageMenu);
  if (h.window.pauseOnFocusLoss && (h.hidden || h.blurred)) StandStill(h.hidden ? kHidden : kBlurred);
  const uint64_t real = RealUs();
  h.menuActions.Poll(*this, real);
  h.machineKeys.Tick(real);
  if (h.menuWanted) StandStillInMenu();
}

// What the pads hold goes to the game like the keyboard's keys; the right stick moves the mouse
// by the machine time since the last reading.
void WebMachine::ReadPads() {
  Host& h = *host_;
  std::array<PadState, kPads> states;
  if (!h.padClock.Due(RealUs(), h.padCount > 0) || !h.ReadPads(states)) return;
  const PadReader::Reading r = h.pads.Read(states, Keys(), ClockUs());
  if (r.menuWanted) h.menuWanted = true;
  h.keys.Pads(r.held);
  if (r.dx != 0 || r.dy != 0) HostMouseMotion(r.dx, r.dy);
}

// Stands the PC still while the predicate holds: no frames, no ticks, the speaker held, the
// process asleep but for the browser's events. The time it stood is held back from the clock, so
// the machine goes on from the very microsecond it stopped at; the page hears why, and the
// clock, frames and ticks at both ends.
template <typename While, typename Meanwhile>
void WebMachine::HoldStill(int why, uint64_t everyMs, While&& still, Meanwhile&& meanwhile) {
  Host& h = *host_;
  const double from = emscripten_get_now();
  h.stillFromMs = from;
  kal_host_paused(1, why, double(h.clock.Read(RealUsAt(from))), double(FrameCount()), double(TickCount()));
  // Input meanwhile is not the game's; the page's close (another tab) still ends the run.
  while (still() && !h.stopped && !h.closeAsked) {
    kal_host_sleep(double(everyMs), 1);
    meanwhile();
  }
  // Whole microseconds of both ends, so that the clock reads at the end what it read at the start.
  const double to = emscripten_get_now();
  h.stillFromMs = 0;
  h.heldUs += WholeUs(to - h.originMs) - WholeUs(from - h.originMs);
  const uint64_t back = h.clock.Read(RealUsAt(to));
  h.lastYieldUs = RealUsAt(to);
  h.pads.Restart(back);
  h.lastBeatUs = 0;
  kal_host_paused(0, why, double(back), double(FrameCount()), double(TickCount()));
}

// The tab hidden, the window without the focus, or the page's own menu open: the PC stands still
// where it is until the player is back.
void WebMachine::StandStill(int why) {
  Host& h = *host_;
  HoldStill(
      why, kAwayCheckMs, [&] { return h.pageMenu || (h.window.pauseOnFocusLoss && (h.hidden || h.blurred)); },
      [] {});
}

void WebMachine::Present(bool frameEnd) {
  Host& h = *host_;
  if (frameEnd) h.Looked();
  if (h.stopped) return;
  Surface& s = gfx();
  const bool open = s.IsOpen();
  int vw = 0, vh = 0;
  kal_host_view_size(&vw, &vh);
  vw = std::clamp(vw, 1, kMaxView), vh = std::clamp(vh, 1, kMaxView);
  const bool resized = vw != h.viewW || vh != h.viewH;
  if (!resized && s.ChangeCount() == h.pictureChange && open == h.pictureOpen) return;
  h.pictureChange = s.ChangeCount();
  const bool full =
      resized || open != h.pictureOpen || (open && (s.Width() != h.width || s.Height() != h.height));
  h.pictureOpen = open;
  if (open) h.width = s.Width(), h.height = s.Height();
  if (full) {
    // Only when the page's box or the screen mode changed, never from one frame to the next.
    h.viewW = vw, h.viewH = vh;
    h.picture.assign(std::size_t(vw) * std::size_t(vh), kBlack);
    h.scaler.Configure(h.width, h.height, vw, vh, h.window.scaleMode);
  }
  PageScaler::Damage damage;
  if (open) {
    damage = h.scaler.Draw(s.ShownPixels(), h.picture.data(), vw * 4, full);
  } else {  // a closed screen shows black
    std::fill(h.picture.begin(), h.picture.end(), kBlack);
    damage.count = 1;
    damage.rects[0] = {0, 0, vw, vh};
  }
  if (damage.count == 0) return;
  static_assert(sizeof(view::Rect) == 4 * sizeof(int));
  const auto last = h.scaler.Last();
  kal_host_picture(h.picture.data(), vw, vh, &damage.rects[0].x, damage.count, open ? last.data() : nullptr,
                   h.width, h.height);
}

// The game polls and nothing happened: rest until the machine's next tick or script action, or
// until host input comes. On the virtual clock the call's own cost already moved the time.
void WebMachine::Idle() {
  Host& h = *host_;
  h.Looked();
  if (h.clock.Virtual()) return;
  const uint64_t now = ClockUs();
  const uint64_t deadline = std::max(NextWakeUs(), now);
  Sleep(deadline - now, true);
  Heartbeat(ClockUs());
}

void WebMachine::OnSpeakerChange(const SpeakerChange& change) {
  kal_host_speaker(double(change.timeUs), change.divisor);
}

void WebMachine::Capture(bool on) {
  Host& h = *host_;
  if (on == h.pointer.IsCaptured()) return;
  h.pointer.Captured(on);
  if (on) {
    // Called in the click's own handler, as the browser demands.
    emscripten_request_pointerlock(kCanvas, EM_FALSE);
  } else {
    emscripten_exit_pointerlock();
    kal_host_pointer(0);
  }
}

// What the game believes held when the tab loses the keyboard is let go, or a key released in
// another window would stay down in the game for ever.
void WebMachine::ReleaseAll() {
  Host& h = *host_;
  if (h.stopped) return;
  h.keys.ReleaseAll();
  Capture(false);
  h.pointer.ReleaseButtons();
  kal_host_wake();
}

void WebMachine::ToggleFullscreen() {
  kal_host_fullscreen();  // inside the key's handler, where the browser allows it
}

void WebMachine::OnStop() {
  Host& h = *host_;
  if (h.stopped) return;
  kal_host_flush();  // the last picture stays on the page
  if (h.pointer.IsCaptured()) {
    h.pointer.Captured(false);
    emscripten_exit_pointerlock();
    kal_host_pointer(0);
  }
  kal_host_audio_stop();
  h.stopped = true;
}

// ---- the machine menu ----

void WebMachine::OnMenuKey() {
  host_->menuWanted = true;
}

// The page's Menu button: it opens the menu, and closes it again.
void WebMachine::OpenMenu() {
  Host& h = *host_;
  if (h.stopped) return;
  if (h.menu.IsOpen()) {
    TakeMenu(h.menu.Choices(), MenuAction::Close);
    return;
  }
  h.menuWanted = true;
  kal_host_wake();
}

// The last picture at the canvas's size, the menu over it, the whole canvas at once.
void WebMachine::ShowMenu() {
  Host& h = *host_;
  if (h.viewW <= 0 || h.viewH <= 0) return;
  const auto last = h.scaler.Last();
  h.scaler.Draw(last, h.picture.data(), h.viewW * 4, true);
  if (h.menu.IsOpen()) {
    const MenuLayout l = LayOutMenu(h.menu, h.viewW, h.viewH);
    DrawMenu(h.menu, l, h.picture.data(), h.viewW * 4, h.foreground, kBlack);
    kal_host_menu_rows(l.panel.x, l.panel.w, l.rowsY, l.rowH, l.rows, l.textX, kGlyphSize * l.scale);
  }
  const view::Rect whole{0, 0, h.viewW, h.viewH};
  kal_host_picture(h.picture.data(), h.viewW, h.viewH, &whole.x, 1, last.data(), h.width, h.height);
}

void WebMachine::MenuInputNow(int input) {
  Host& h = *host_;
  if (!h.menu.IsOpen() || input < 0 || input > int(MenuInput::Clear)) return;
  const MenuChoices before = h.menu.Choices();
  TakeMenu(before, h.menu.Press(static_cast<MenuInput>(input)));
}

void WebMachine::MenuKey(HostKey key, bool repeat) {
  Host& h = *host_;
  const MenuChoices before = h.menu.Choices();
  if (key == HostKey::F1) {
    if (!repeat) TakeMenu(before, MenuAction::Close);
  } else if (h.menu.Capturing()) {
    TakeMenu(before, h.menu.TakeKey(key));
  } else if (const auto in = MenuInputOf(key)) {
    TakeMenu(before, h.menu.Press(*in));
  }
}

// The pads' buttons pressed since the last reading drive the open menu as the window's do.
void WebMachine::MenuPads() {
  Host& h = *host_;
  std::array<PadState, kPads> states;
  if (!h.ReadPads(states)) return;
  const uint32_t pressed = h.pads.Read(states, Keys(), ClockUs()).pressed;
  for (int b = 0; b < int(PadKey::Count) && h.menu.IsOpen(); ++b) {
    if (((pressed >> b) & 1u) == 0) continue;
    const MenuChoices before = h.menu.Choices();
    if (PadClosesMenu(PadKey(b))) {
      TakeMenu(before, MenuAction::Close);
    } else if (const auto in = MenuInputOfPad(PadKey(b))) {
      TakeMenu(before, h.menu.Press(*in));
    }
  }
}

// What the menu changed reaches the machine at once; an action closes it. Runs in the key's or
// the page's own handler, where the browser allows fullscreen.
void WebMachine::TakeMenu(const MenuChoices& was, MenuAction action) {
  Host& h = *host_;
  const MenuChoices& now = h.menu.Choices();
  if (now.volume != was.volume) {
    SetVolume(now.volume);
    kal_host_volume(Volume());
  }
  if (now.colour != was.colour) {
    h.colour = now.colour;
    h.foreground = Rgba(PhosphorColour(h.colour));
    h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  }
  if (now.scale != was.scale && h.viewW > 0) {
    h.window.scaleMode = now.scale;
    // The scaler starts afresh; the picture it last drew is kept for it to draw again.
    const auto last = h.scaler.Last();
    const std::vector<uint8_t> page(last.begin(), last.end());
    h.scaler.Configure(h.width, h.height, h.viewW, h.viewH, now.scale);
    std::fill(h.picture.begin(), h.picture.end(), kBlack);
    if (!page.empty()) h.scaler.Draw(page, h.picture.data(), h.viewW * 4, true);
  }
  if (now.pauseOnFocusLoss != was.pauseOnFocusLoss) h.window.pauseOnFocusLoss = now.pauseOnFocusLoss;
  if (now.fullscreen != was.fullscreen) kal_host_fullscreen();
  if (now.autoFire != was.autoFire) SetAutoFire(now.autoFire);
  if (!(now.keys == was.keys)) SetKeyMap(now.keys);
  if (!(now == was)) KeepChoices(now);
  if (action == MenuAction::None) {
    ShowMenu();
    return;
  }
  h.menuActions.Do(*this, h.menu, action, RealUs());
  h.menu.Close();
  kal_host_wake();
}

// The tab keeps no settings file: the page keeps the menu's choices in the browser's storage
// for the next visit, as lines the page hands back to the entry as its options.
void WebMachine::KeepChoices(const MenuChoices& c) {
  const char* const colours[] = {"white", "green", "amber"};
  std::string text;
  text.append("volume=").append(std::to_string(c.volume)).append("\n");
  text.append("colour=").append(colours[static_cast<int>(c.colour)]).append("\n");
  text.append("scale-mode=").append(c.scale == ScaleMode::Integer ? "integer" : "sharp").append("\n");
  text.append("pause-on-focus-loss=").append(c.pauseOnFocusLoss ? "yes" : "no").append("\n");
  text.append("hercules=").append(c.hercules ? "yes" : "no").append("\n");
  text.append("auto-fire=").append(c.autoFire ? "yes" : "no").append("\n");
  // The map's own lines, PLAYERKEY = PCKEY, each kept as "key PLAYERKEY=PCKEY".
  for (const auto& [prefix, lines] :
       {std::pair{"key ", FormatKeyLines(c.keys)}, std::pair{"pad ", FormatPadLines(c.keys)}}) {
    std::string_view rest = lines;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string line(rest.substr(0, end));
      line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
      if (!line.empty()) text.append(prefix).append(line).append("\n");
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  kal_host_keep(text.c_str());
}

MenuChoices WebMachine::CurrentChoices() const {
  const Host& h = *host_;
  MenuChoices choices;
  choices.volume = Volume();
  choices.scale = h.window.scaleMode;
  choices.colour = h.colour;
  choices.pauseOnFocusLoss = h.window.pauseOnFocusLoss;
  choices.autoFire = AutoFire();
  choices.hercules = Options().hercules;
  choices.keys = Keys();
  return choices;
}

// The PC stands still while the menu is open, as it does while the tab is away; the pads are
// read often while one is there, the keyboard and the page's clicks come as events.
void WebMachine::StandStillInMenu() {
  Host& h = *host_;
  h.menuWanted = false;
  if (h.stopped) return;
  ReleaseAll();
  h.menu.Open(CurrentChoices());
  kal_host_menu(1);
  ShowMenu();
  HoldStill(
      kInMenu, kMenuPadsEveryMs, [&] { return h.menu.IsOpen(); }, [&] { MenuPads(); });
  h.menu.Close();
  h.pads.Hush();
  kal_host_menu(0);
  h.viewW = 0;  // the game's own picture again, whole, at the next presentation
  Present(false);
}

}  // namespace kal

// The page's controls call these with the machine kal_host_init gave it.
extern "C" {
EMSCRIPTEN_KEEPALIVE void kal_page_key(void* machine, const char* code, int down) {
  kal::WebMachine::Events::PageKey(*static_cast<kal::WebMachine*>(machine), code, down != 0);
}
EMSCRIPTEN_KEEPALIVE void kal_page_button(void* machine, int button, int down) {
  kal::WebMachine::Events::PageButton(*static_cast<kal::WebMachine*>(machine), button, down != 0);
}
EMSCRIPTEN_KEEPALIVE void kal_page_motion(void* machine, double dx, double dy) {
  kal::WebMachine::Events::PageMotion(*static_cast<kal::WebMachine*>(machine), dx, dy);
}
EMSCRIPTEN_KEEPALIVE void kal_page_close(void* machine) {
  kal::WebMachine::Events::PageClose(*static_cast<kal::WebMachine*>(machine));
}
// The page's own menu is open (1) or closed (0): the PC stands still meanwhile.
EMSCRIPTEN_KEEPALIVE void kal_page_hold(void* machine, int open) {
  kal::WebMachine::Events::PageMenu(*static_cast<kal::WebMachine*>(machine), open != 0);
}
// The machine menu: opened and closed by the page (its Menu button), driven by a MenuInput's
// number, or pointed at and clicked (CSS pixels from the canvas's corner).
EMSCRIPTEN_KEEPALIVE void kal_page_menu(void* machine) {
  static_cast<kal::WebMachine*>(machine)->OpenMenu();
}
EMSCRIPTEN_KEEPALIVE void kal_page_menu_input(void* machine, int input) {
  static_cast<kal::WebMachine*>(machine)->MenuInputNow(input);
}
EMSCRIPTEN_KEEPALIVE void kal_page_menu_point(void* machine, double x, double y, int click) {
  kal::WebMachine::Events::MenuPoint(*static_cast<kal::WebMachine*>(machine), x, y, click != 0);
}
}
