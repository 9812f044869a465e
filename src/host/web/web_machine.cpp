#include "host/web/web_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/held_input.h"
#include "host/held_presses.h"
#include "host/machine_clock.h"
#include "host/machine_menu.h"
#include "host/menu_overlay.h"
#include "host/pad_stick.h"
#include "host/page_scaler.h"
#include "host/phosphor.h"
#include "host/settings/settings_table.h"
#include "host/view.h"
#include "host/web/web_keys.h"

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
int kal_host_fullscreen();  // 1: fullscreen was asked for, 0: it was left
void kal_host_pointer(int captured);
void kal_host_end(int code);
void kal_host_volume(int percent);
void kal_host_paused(int paused, double clockUs, double frames, double ticks);
void kal_host_menu(int open);
void kal_host_keep(const char* choices);
int kal_host_pads(int* state, int maxPads);
}

namespace kal {

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr int kMouseButtons = 3;                   // left, right, middle as HostMouseButton numbers them
constexpr uint64_t kYieldEveryUs = 50000;          // the tab is never held longer than this
constexpr uint64_t kHeartbeatUs = 100000;          // the audio thread hears the clock this often
constexpr uint32_t kBlack = 0xFF000000u;           // RGBA bytes, little-endian
constexpr int kMaxView = 8192;                     // device pixels across or down, at most
constexpr uint64_t kSendEscUs = 100000;            // the menu's Send Esc holds the key this long
constexpr uint64_t kAwayCheckMs = 1000;            // a machine standing still looks again this often
constexpr int kButtonPress = int(HostKey::Count);  // presses of the mouse buttons, after the keys
static_assert(kButtonPress + kMouseButtons <= HeldPresses::kMax);

// Game controllers, as the page reads them (the Gamepad API's standard layout): a bit per button,
// then the four axes scaled to -32767..32767.
constexpr int kPads = 4;
constexpr int kPadInts = 5;
constexpr uint64_t kPadReadEveryUs = 2000;         // while a pad is there
constexpr uint64_t kLookForPadsEveryUs = 1000000;  // while none is
constexpr uint64_t kPadStepMaxUs = 100000;         // the right stick's longest step of motion
// The window's mapping: the buttons the player's pad map gives a PC key (south Space, east Enter,
// Start P by default), Back the machine menu, the D-pad the cursor keys.
struct PadKeyButton {
  int bit;
  HostKey key;
};
constexpr PadKeyButton kPadKeyButtons[] = {
    {12, HostKey::Up},
    {13, HostKey::Down},
    {14, HostKey::Left},
    {15, HostKey::Right},
};
struct MappedPadButton {
  int bit;
  PadButton as;
};
constexpr MappedPadButton kMappedPadButtons[] = {
    {0, PadButton::South}, {1, PadButton::East},         {2, PadButton::West},          {3, PadButton::North},
    {9, PadButton::Start}, {4, PadButton::LeftShoulder}, {5, PadButton::RightShoulder},
};
constexpr int kPadBackBit = 8;

uint64_t WholeUs(double ms) {
  return ms > 0 ? uint64_t(ms * 1000.0) : 0;
}

int Whole(double& rest, double add) {
  rest += add;
  const double whole = std::trunc(rest);
  rest -= whole;
  return static_cast<int>(whole);
}

uint32_t Rgba(PhosphorRgb c) {
  return 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
}
}  // namespace

// The tab keeps no settings file: the page keeps the player's settings in the browser's storage
// for the next visit, as the lines the entry reads back (FormatTabSettings). Only the rows the
// player changed are taken; what the address said for this visit is not kept.
struct TabKeeper final : PlayerChanges {
  explicit TabKeeper(const Settings& start) : kept(start) {}
  Settings kept;
  void Change(const Settings& was, const Settings& now) override {
    if (TakeChangedRows(was, now, kept)) kal_host_keep(FormatTabSettings(kept).c_str());
  }
  void Tick(uint64_t) override {}
  void Flush() override {}
};

struct WebMachine::Host {
  Host(WebMachine& m, SettingsHost& host, const MachineOptions& options, const WindowOptions& given,
       const Settings& kept)
      : window(given), keeper(kept), settings(m, host, &keeper, SettingsOf(options, given)) {}

  WindowOptions window;  // the steady clock; the rest of the window's are the player's settings'
  TabKeeper keeper;
  PlayerSettings settings;   // the address's and the kept ones, then the player's (the menu)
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

  bool captured = false;
  view::MotionScaler motion;
  double motionW = 0, motionH = 0;  // the canvas's size on the page when motion was last scaled
  HostKeys keysDown;                // the keyboard's and the page's keys the machine has been told are held
  HostKeys keyboardHeld;            // what they hold (the player's keys: the machine maps them)
  HostKeys padHeld;                 // the PC keys the pads hold (mapped already), as the machine was told
  bool buttonsDown[kMouseButtons] = {};
  bool swallowUp[kMouseButtons] = {};
  HeldPresses presses;
  uint64_t looks = 0;  // frames and idle polls so far: the game has looked at its input

  bool hidden = false, blurred = false;

  // The machine menu over the picture (F1, or the page's Module.kalPage.menu()).
  MachineMenu menu;
  bool menuWanted = false;
  bool padBackHeld = false;  // a pad's Back, as last read
  uint32_t foreground = 0xFFFFFFFFu;
  uint64_t escUntilUs = 0;  // Send Esc's key goes up then (real time); 0: none held
  bool closeAsked = false;  // the page asked the program to end

  int padState[kPads * kPadInts] = {};
  int padCount = 0;
  int stickX[kPads] = {}, stickY[kPads] = {};
  uint64_t lastPadReadUs = 0, lastPadUs = 0;
  bool padsRead = false;
  double restX = 0, restY = 0;

  // The motion scaled from page pixels (the picture's size on the page decides their worth).
  void Scale(double w, double ht, double pageDx, double pageDy, int& dx, int& dy) {
    if (w != motionW || ht != motionH) {
      motionW = w, motionH = ht;
      motion.Configure({int(std::lround(w)), int(std::lround(ht))}, {width, height});
    }
    motion.Move(int(std::lround(pageDx)), int(std::lround(pageDy)), dx, dy);
  }
};

// The browser's event handlers. They run while the game sleeps, queue the event on the machine
// clock and wake a resting machine; they never run game code themselves.
struct WebMachine::Events {
  static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (h.stopped) return EM_FALSE;
    if (const auto volume = VolumeKeyFromKey(e->key, e->ctrlKey != 0, e->altKey != 0)) {
      // A change of the player's settings like the menu's: the page keeps it for the next visit.
      if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        Settings s = h.settings.Now();
        s.volume = VolumeAfter(*volume, m.Volume());
        h.settings.Change(s);
      }
      return EM_TRUE;  // the machine's, and not the browser's zoom
    }
    const auto key = HostKeyFromCode(e->code);
    if (!key) return EM_FALSE;
    const auto i = std::size_t(*key);
    if (h.menu.IsOpen()) {
      if (type == EMSCRIPTEN_EVENT_KEYDOWN) m.MenuKey(*key, e->repeat != 0);
      return EM_TRUE;
    }
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      // Esc frees the pointer, as browsers demand; the machine does it itself, so that it is so
      // in every browser, and the key still goes to the game.
      if (*key == HostKey::Esc) m.Capture(false);
      // F11 and Alt+Enter go to the machine like any key; it keeps them from the game.
      m.PressKey(*key, e->repeat && h.keyboardHeld[i]);
    } else if (h.keyboardHeld[i]) {
      m.ReleaseKey(*key);
    }
    kal_host_wake();
    return KeepFromBrowser(*key, e->ctrlKey || e->metaKey) ? EM_TRUE : EM_FALSE;
  }

  static EM_BOOL Down(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    const int b = MachineButton(e->button);  // the DOM numbers left, middle, right from 0
    if (b < 0 || h.stopped) return EM_FALSE;
    if (b == 2) {  // the middle button hands the pointer back to the page
      m.Capture(false);
      h.swallowUp[b] = true;
    } else if (!h.captured) {
      // The click that takes the pointer is the machine's, not a shot in the game.
      m.Capture(true);
      h.swallowUp[b] = true;
    } else {
      m.PressButton(b);
      kal_host_wake();
    }
    return EM_TRUE;
  }

  static EM_BOOL Up(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    const int b = MachineButton(e->button);  // the DOM numbers left, middle, right from 0
    if (b < 0 || h.stopped) return EM_FALSE;
    if (h.swallowUp[b]) {
      h.swallowUp[b] = false;
    } else if (h.buttonsDown[b]) {
      m.ReleaseButton(b);
      kal_host_wake();
    }
    return EM_FALSE;
  }

  static EM_BOOL Move(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (!h.captured || h.stopped) return EM_FALSE;
    double w = 0, ht = 0;
    emscripten_get_element_css_size(kCanvas, &w, &ht);
    int dx = 0, dy = 0;
    h.Scale(w, ht, double(e->movementX), double(e->movementY), dx, dy);
    if (dx != 0 || dy != 0) {
      m.HostMouseMotion(dx, dy);
      kal_host_wake();
    }
    return EM_FALSE;
  }

  static EM_BOOL Lock(int, const EmscriptenPointerlockChangeEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    // Esc gives the pointer back by the browser's rule, whatever the page wants.
    if (!e->isActive && h.captured) {
      h.captured = false;
      m.ReleaseButtons();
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
    if (m.host_->captured) {
      m.host_->captured = false;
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
  // the picture, and the page asking the program to end (another tab takes over).
  static void PageKey(WebMachine& m, const char* code, bool down) {
    const auto key = HostKeyFromCode(code);
    if (!key || m.host_->stopped) return;
    if (down) {
      m.PressKey(*key, m.host_->keyboardHeld[std::size_t(*key)]);
    } else if (m.host_->keyboardHeld[std::size_t(*key)]) {
      m.ReleaseKey(*key);
    }
    kal_host_wake();
  }
  static void PageButton(WebMachine& m, int b, bool down) {
    Host& h = *m.host_;
    if (b < 0 || b >= kMouseButtons || h.stopped) return;
    if (down) {
      m.PressButton(b);
    } else if (h.buttonsDown[b]) {
      m.ReleaseButton(b);
    }
    kal_host_wake();
  }
  static void PageMotion(WebMachine& m, double dx, double dy) {
    Host& h = *m.host_;
    if (h.stopped) return;
    double w = 0, ht = 0;
    emscripten_get_element_css_size(kCanvas, &w, &ht);
    int mx = 0, my = 0;
    h.Scale(w, ht, dx, dy, mx, my);
    if (mx != 0 || my != 0) {
      m.HostMouseMotion(mx, my);
      kal_host_wake();
    }
  }
  static void PageClose(WebMachine& m) {
    if (m.host_->stopped) return;
    m.host_->closeAsked = true;
    m.HostClose();
    kal_host_wake();
  }
};

WebMachine::WebMachine(const MachineOptions& options, const WindowOptions& window, const std::string& store,
                       const Settings& kept)
    : MachineHost(options),
      host_(std::make_unique<Host>(*this, static_cast<SettingsHost&>(*this), options, window, kept)) {
  Host& h = *host_;
  h.foreground = Rgba(PhosphorColour(h.settings.Colour()));
  h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  h.originMs = emscripten_get_now();
  kal_host_init(this, options.dataDir.c_str(), store.c_str());
  kal_host_volume(Volume());
  kal_host_store_open();  // reported on the page when it fails; the game then starts without
  void* self = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_TRUE, Events::Key);
  emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, Events::Down);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE, Events::Up);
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
  h.presses.Due(h.looks, [&](int id) {
    if (id >= kButtonPress) {
      HostMouseButton(id - kButtonPress, false);
      h.buttonsDown[id - kButtonPress] = false;
    } else {
      h.keyboardHeld.reset(std::size_t(id));
      SyncKey(HostKey(id));
    }
  });
  ReadPads();
  if (h.settings.Now().pauseOnFocusLoss && (h.hidden || h.blurred)) StandStill();
  if (h.escUntilUs != 0 && RealUs() >= h.escUntilUs) {
    HostPadKey(HostKey::Esc, false);
    h.escUntilUs = 0;
  }
  if (h.menuWanted) StandStillInMenu();
}

// A key of the keyboard or the page's controls is down for the machine while either holds it; the
// pads' PC keys go to the machine on their own (HostPadKey), the machine holding a PC key while
// any of them does.
void WebMachine::SyncKey(HostKey key) {
  Host& h = *host_;
  const std::size_t k = std::size_t(key);
  const bool want = h.keyboardHeld[k];
  if (want == h.keysDown[k]) return;
  if (want) {
    HostKeyDown(key);
  } else {
    HostKeyUp(key);
  }
  h.keysDown[k] = want;
}

// A press again while the game is still to see the last one's release is a new keystroke (a
// second letter of a name tapped twice), as the keyboard's own repeat is.
void WebMachine::PressKey(HostKey key, bool repeat) {
  Host& h = *host_;
  const std::size_t k = std::size_t(key);
  const bool again = h.presses.Waiting(int(k));
  h.presses.Down(int(k), h.looks);
  h.keyboardHeld.set(k);
  if (h.keysDown[k] && (repeat || again)) {
    HostKeyDown(key, true);
  } else {
    SyncKey(key);
  }
}

void WebMachine::ReleaseKey(HostKey key) {
  Host& h = *host_;
  if (!h.presses.Up(int(key), h.looks)) return;  // the game has yet to see the press
  h.keyboardHeld.reset(std::size_t(key));
  SyncKey(key);
}

void WebMachine::PressButton(int b) {
  Host& h = *host_;
  h.presses.Down(kButtonPress + b, h.looks);
  if (!h.buttonsDown[b]) HostMouseButton(b, true);
  h.buttonsDown[b] = true;
}

void WebMachine::ReleaseButton(int b) {
  Host& h = *host_;
  if (!h.presses.Up(kButtonPress + b, h.looks)) return;
  HostMouseButton(b, false);
  h.buttonsDown[b] = false;
}

// What the pads hold goes to the game like the keyboard's keys; the right stick moves the mouse
// by the machine time since the last reading.
void WebMachine::ReadPads() {
  Host& h = *host_;
  const uint64_t real = RealUs();
  const uint64_t every = h.padCount > 0 ? kPadReadEveryUs : kLookForPadsEveryUs;
  if (h.padsRead && real >= h.lastPadReadUs && real - h.lastPadReadUs < every) return;
  h.padsRead = true;
  h.lastPadReadUs = real;
  const int count = std::clamp(kal_host_pads(h.padState, kPads), 0, kPads);
  if (count == 0 && h.padCount == 0 && h.padHeld.none()) return;
  HostKeys held;
  bool back = false;
  double vx = 0, vy = 0;
  for (int p = 0; p < kPads; ++p) {
    if (p >= count) {
      h.stickX[p] = h.stickY[p] = 0;
      continue;
    }
    const int* s = h.padState + p * kPadInts;
    for (const PadKeyButton& b : kPadKeyButtons)
      if ((s[0] >> b.bit) & 1) held.set(std::size_t(b.key));
    for (const MappedPadButton& b : kMappedPadButtons) {
      const std::optional<HostKey> pc = Keys().PcKeyOf(b.as);
      if (pc && ((s[0] >> b.bit) & 1)) held.set(std::size_t(*pc));
    }
    back = back || ((s[0] >> kPadBackBit) & 1) != 0;
    h.stickX[p] = StickDirection(s[1], h.stickX[p]);
    h.stickY[p] = StickDirection(s[2], h.stickY[p]);
    if (h.stickX[p] < 0) held.set(std::size_t(HostKey::Left));
    if (h.stickX[p] > 0) held.set(std::size_t(HostKey::Right));
    if (h.stickY[p] < 0) held.set(std::size_t(HostKey::Up));
    if (h.stickY[p] > 0) held.set(std::size_t(HostKey::Down));
    vx += StickSpeed(s[3]);
    vy += StickSpeed(s[4]);
  }
  h.padCount = count;
  if (back && !h.padBackHeld) h.menuWanted = true;  // Back is the menu's, never the game's
  h.padBackHeld = back;
  if (held != h.padHeld) {
    const HostKeys changed = held ^ h.padHeld;
    h.padHeld = held;
    for (std::size_t k = 0; k < changed.size(); ++k)
      if (changed[k]) HostPadKey(HostKey(k), held[k]);
  }
  const uint64_t now = ClockUs();
  const uint64_t elapsed = std::min(now - std::min(now, h.lastPadUs), kPadStepMaxUs);
  h.lastPadUs = now;
  if (vx == 0) h.restX = 0;
  if (vy == 0) h.restY = 0;
  const int dx = Whole(h.restX, vx * double(elapsed) / 1e6);
  const int dy = Whole(h.restY, vy * double(elapsed) / 1e6);
  if (dx != 0 || dy != 0) HostMouseMotion(dx, dy);
}

// The tab hidden or the window without the focus: the PC stands still where it is until the
// player is back. The time away is held back from the clock, so the machine goes on from the very
// microsecond it stopped at; the page hears the clock, frames and ticks at both ends.
void WebMachine::StandStill() {
  Host& h = *host_;
  const double from = emscripten_get_now();
  const uint64_t clock = h.clock.Read(RealUsAt(from));
  kal_host_paused(1, double(clock), double(FrameCount()), double(TickCount()));
  while ((h.hidden || h.blurred) && !h.stopped) {
    // Input meanwhile is not the game's; the page's close (another tab) still ends the run.
    kal_host_sleep(double(kAwayCheckMs), 1);
    if (h.closeAsked) break;
  }
  // Whole microseconds of both ends, so that the clock reads at the end what it read at the start.
  const double to = emscripten_get_now();
  h.heldUs += WholeUs(to - h.originMs) - WholeUs(from - h.originMs);
  const uint64_t back = h.clock.Read(RealUsAt(to));
  h.lastYieldUs = RealUsAt(to);
  h.lastPadUs = back;
  h.lastBeatUs = 0;
  kal_host_paused(0, double(back), double(FrameCount()), double(TickCount()));
}

void WebMachine::Present(bool frameEnd) {
  Host& h = *host_;
  if (frameEnd) ++h.looks;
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
    h.scaler.Configure(h.width, h.height, vw, vh, h.settings.Now().scale);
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
  ++h.looks;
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
  if (on == h.captured) return;
  h.captured = on;
  h.motion.Reset();
  if (on) {
    // Called in the click's own handler, as the browser demands.
    emscripten_request_pointerlock(kCanvas, EM_FALSE);
  } else {
    emscripten_exit_pointerlock();
    ReleaseButtons();
    kal_host_pointer(0);
  }
}

void WebMachine::ReleaseButtons() {
  Host& h = *host_;
  for (int b = 0; b < 2; ++b)
    if (h.buttonsDown[b]) HostMouseButton(b, false);
  for (int b = 0; b < kMouseButtons; ++b) h.buttonsDown[b] = h.swallowUp[b] = false;
  h.presses.Clear();
}

// What the game believes held when the tab loses the keyboard is let go, or a key released in
// another window would stay down in the game for ever.
void WebMachine::ReleaseAll() {
  Host& h = *host_;
  if (h.stopped) return;
  for (std::size_t k = 0; k < h.keysDown.size(); ++k) {
    if (h.keysDown[k]) HostKeyUp(HostKey(k));
    if (h.padHeld[k]) HostPadKey(HostKey(k), false);
  }
  h.keysDown.reset();
  h.keyboardHeld.reset();
  h.padHeld.reset();  // read again from the pads at the next poll
  h.presses.Clear();
  Capture(false);
  ReleaseButtons();
  kal_host_wake();
}

void WebMachine::ToggleFullscreen() {
  SwitchFullscreen();  // inside the key's handler, where the browser allows it
}

void WebMachine::OnStop() {
  Host& h = *host_;
  if (h.stopped) return;
  kal_host_flush();  // the last picture stays on the page
  if (h.captured) {
    h.captured = false;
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

void WebMachine::OpenMenu() {
  if (host_->stopped || host_->menu.IsOpen()) return;
  host_->menuWanted = true;
  kal_host_wake();
}

// The last picture at the canvas's size, the menu over it, the whole canvas at once.
void WebMachine::ShowMenu() {
  Host& h = *host_;
  if (h.viewW <= 0 || h.viewH <= 0) return;
  const auto last = h.scaler.Last();
  h.scaler.Draw(last, h.picture.data(), h.viewW * 4, true);
  if (h.menu.IsOpen())
    DrawMenu(h.menu, LayOutMenu(h.menu, h.viewW, h.viewH), h.picture.data(), h.viewW * 4, h.foreground,
             kBlack);
  const view::Rect whole{0, 0, h.viewW, h.viewH};
  kal_host_picture(h.picture.data(), h.viewW, h.viewH, &whole.x, 1, last.data(), h.width, h.height);
}

void WebMachine::MenuInputNow(int input) {
  Host& h = *host_;
  if (!h.menu.IsOpen() || input < 0 || input > int(MenuInput::Clear)) return;
  TakeMenu(h.menu.Press(static_cast<MenuInput>(input)));
}

void WebMachine::MenuKey(HostKey key, bool repeat) {
  Host& h = *host_;
  if (key == HostKey::F1) {
    if (!repeat) TakeMenu(MenuAction::Close);
  } else if (h.menu.Capturing()) {
    TakeMenu(h.menu.TakeKey(key));
  } else if (const auto in = MenuInputOf(key)) {
    TakeMenu(h.menu.Press(*in));
  }
}

// What the menu changed reaches the machine at once (the settings' one way); an action closes it.
// Runs in the key's or the page's own handler, where the browser allows fullscreen.
void WebMachine::TakeMenu(MenuAction action) {
  Host& h = *host_;
  if (!(h.menu.Choices() == h.settings.ForMenu())) h.settings.Change(h.menu.Choices());
  switch (action) {
    case MenuAction::None:
      ShowMenu();
      return;
    case MenuAction::Quit:
      HostClose();
      break;
    case MenuAction::SendEsc:
      HostPadKey(HostKey::Esc, true);
      h.escUntilUs = RealUs() + kSendEscUs;
      break;
    case MenuAction::Close:
      break;
  }
  h.menu.Close();
  kal_host_wake();
}

// The settings hear where the switch goes, so that the menu shows it and steps it from there.
void WebMachine::SwitchFullscreen() {
  Settings s = host_->settings.Now();
  s.fullscreen = kal_host_fullscreen() != 0;
  host_->settings.Changed(s);
}

void WebMachine::SetSoundVolume(int percent) {
  kal_host_volume(percent);
}

// The phosphor or the scaling changed: the scaler starts afresh, the picture it last drew drawn
// again with them.
void WebMachine::ShowSettings() {
  Host& h = *host_;
  h.foreground = Rgba(PhosphorColour(h.settings.Colour()));
  h.scaler.SetColours(kBlack, h.foreground, 0, 8, 16);
  if (h.viewW <= 0) return;
  const auto last = h.scaler.Last();
  const std::vector<uint8_t> page(last.begin(), last.end());
  h.scaler.Configure(h.width, h.height, h.viewW, h.viewH, h.settings.Now().scale);
  std::fill(h.picture.begin(), h.picture.end(), kBlack);
  if (!page.empty()) h.scaler.Draw(page, h.picture.data(), h.viewW * 4, true);
}

// The PC stands still while the menu is open, as it does while the tab is away: no frames, no
// ticks, the speaker held, and the time it stood held back from the clock, so the machine goes on
// from the very microsecond it stopped at.
void WebMachine::StandStillInMenu() {
  Host& h = *host_;
  h.menuWanted = false;
  if (h.stopped) return;
  const double from = emscripten_get_now();
  const uint64_t clock = h.clock.Read(RealUsAt(from));
  ReleaseAll();
  kal_host_paused(1, double(clock), double(FrameCount()), double(TickCount()));
  h.menu.Open(h.settings.ForMenu());
  kal_host_menu(1);
  ShowMenu();
  while (h.menu.IsOpen() && !h.stopped && !h.closeAsked) kal_host_sleep(double(kAwayCheckMs), 1);
  h.menu.Close();
  kal_host_menu(0);
  const double to = emscripten_get_now();
  h.heldUs += WholeUs(to - h.originMs) - WholeUs(from - h.originMs);
  const uint64_t back = h.clock.Read(RealUsAt(to));
  h.lastYieldUs = RealUsAt(to);
  h.lastPadUs = back;
  h.lastBeatUs = 0;
  kal_host_paused(0, double(back), double(FrameCount()), double(TickCount()));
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
// The machine menu: opened by the page (its Menu button), driven by a MenuInput's number.
EMSCRIPTEN_KEEPALIVE void kal_page_menu(void* machine) {
  static_cast<kal::WebMachine*>(machine)->OpenMenu();
}
EMSCRIPTEN_KEEPALIVE void kal_page_menu_input(void* machine, int input) {
  static_cast<kal::WebMachine*>(machine)->MenuInputNow(input);
}
}
