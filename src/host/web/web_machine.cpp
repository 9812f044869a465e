#include "host/web/web_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

#include "host/view.h"
#include "host/web/web_keys.h"

// The browser's side of the machine, in web_machine.js. The sleeps and the store's opening
// hand the tab back to the browser and resume the game where it stopped (Asyncify imports).
extern "C" {
void kal_host_init(const char* gameDir, const char* storeDir);
int kal_host_store_open();
void kal_host_sleep(double ms, int wakeOnInput);
void kal_host_wake();
void kal_host_picture(const uint32_t* rgba, int width, int height);
void kal_host_flush();
void kal_host_speaker(double timeUs, int divisor);
void kal_host_audio_clock(double nowUs);
void kal_host_audio_stop();
void kal_host_fullscreen();
void kal_host_pointer(int captured);
void kal_host_end(int code);
}

namespace kal {

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr int kMouseButtons = 3;           // left, right, middle as HostMouseButton numbers them
constexpr uint64_t kLeadUs = 4000;         // how far the machine clock may run ahead of real time
constexpr uint64_t kYieldEveryUs = 50000;  // the tab is never held longer than this
constexpr uint64_t kHeartbeatUs = 100000;  // the audio thread hears the clock this often
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;  // RGBA bytes, little-endian

// DOM buttons: 0 left, 1 middle, 2 right.
int ButtonNumber(unsigned short domButton) {
  switch (domButton) {
    case 0:
      return 0;
    case 2:
      return 1;
    case 1:
      return 2;
    default:
      return -1;
  }
}
}  // namespace

struct WebMachine::Host {
  bool scripted = false;     // the virtual clock
  uint64_t virtualUs = 0;    // the machine clock when scripted
  uint64_t floorUs = 0;      // the real clock's floor otherwise (see Advance)
  double originMs = 0;       // performance.now() at machine time 0
  uint64_t lastYieldUs = 0;  // real time of the last hand-back to the browser
  uint64_t lastBeatUs = 0;
  bool stopped = false;

  std::vector<uint32_t> picture;  // the last presented picture, as the canvas's pixels
  uint64_t pictureChange = ~uint64_t(0);
  bool pictureOpen = false;
  int width = 640, height = 200;

  bool captured = false;
  view::MotionScaler motion;
  double viewW = 0, viewH = 0;  // the canvas's size on the page when motion was last scaled
  std::bitset<std::size_t(HostKey::Count)> keysDown;  // what the game has been told is held
  bool buttonsDown[kMouseButtons] = {};
  bool swallowUp[kMouseButtons] = {};
};

// The browser's event handlers. They run while the game sleeps, queue the event on the machine
// clock and wake a resting machine; they never run game code themselves.
struct WebMachine::Events {
  static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    const auto key = HostKeyFromCode(e->code);
    if (!key || h.stopped) return EM_FALSE;
    const auto i = std::size_t(*key);
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      // Esc frees the pointer, as browsers demand; the machine does it itself, so that it is so
      // in every browser, and the key still goes to the game.
      if (*key == HostKey::Esc) m.Capture(false);
      // F11 and Alt+Enter go to the machine like any key; it keeps them from the game.
      m.HostKeyDown(*key, e->repeat && h.keysDown[i]);
      h.keysDown.set(i);
    } else if (h.keysDown[i]) {
      m.HostKeyUp(*key);
      h.keysDown.reset(i);
    }
    kal_host_wake();
    return KeepFromBrowser(*key, e->ctrlKey || e->metaKey) ? EM_TRUE : EM_FALSE;
  }

  static EM_BOOL Down(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    const int b = ButtonNumber(e->button);
    if (b < 0 || h.stopped) return EM_FALSE;
    if (b == 2) {  // the middle button hands the pointer back to the page
      m.Capture(false);
      h.swallowUp[b] = true;
    } else if (!h.captured) {
      // The click that takes the pointer is the machine's, not a shot in the game.
      m.Capture(true);
      h.swallowUp[b] = true;
    } else {
      m.HostMouseButton(b, true);
      h.buttonsDown[b] = true;
      kal_host_wake();
    }
    return EM_TRUE;
  }

  static EM_BOOL Up(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    const int b = ButtonNumber(e->button);
    if (b < 0 || h.stopped) return EM_FALSE;
    if (h.swallowUp[b]) {
      h.swallowUp[b] = false;
    } else if (h.buttonsDown[b]) {
      m.HostMouseButton(b, false);
      h.buttonsDown[b] = false;
      kal_host_wake();
    }
    return EM_FALSE;
  }

  static EM_BOOL Move(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (!h.captured || h.stopped) return EM_FALSE;
    // Motion comes in the page's pixels; the picture's size on the page decides their worth.
    double w = 0, ht = 0;
    emscripten_get_element_css_size(kCanvas, &w, &ht);
    if (w != h.viewW || ht != h.viewH) {
      h.viewW = w, h.viewH = ht;
      h.motion.Configure({int(std::lround(w)), int(std::lround(ht))}, {h.width, h.height});
    }
    int dx = 0, dy = 0;
    h.motion.Move(int(e->movementX), int(e->movementY), dx, dy);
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

  static EM_BOOL Blur(int, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebMachine*>(self)->ReleaseAll();
    return EM_FALSE;
  }

  static EM_BOOL Hidden(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    if (e->hidden) static_cast<WebMachine*>(self)->ReleaseAll();
    return EM_FALSE;
  }
};

WebMachine::WebMachine(const MachineOptions& options, const std::string& store)
    : MachineHost(options), host_(std::make_unique<Host>()) {
  Host& h = *host_;
  h.picture.assign(720 * 348, kBlack);
  h.originMs = emscripten_get_now();
  kal_host_init(options.dataDir.c_str(), store.c_str());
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
  emscripten_set_visibilitychange_callback(self, EM_TRUE, Events::Hidden);
  // Start-up took real time; the machine's own time starts now.
  h.originMs = emscripten_get_now();
  h.lastYieldUs = 0;
}

WebMachine::~WebMachine() {
  WebMachine::OnStop();
  emscripten_html5_remove_all_event_listeners();
}

void WebMachine::LoadScript(std::string_view text) {
  LoadInputScript(text);
  Host& h = *host_;
  if (!h.scripted) {
    h.scripted = true;
    h.virtualUs = 0;
    h.originMs = emscripten_get_now();
  }
}

void WebMachine::ShowEnd(int code) {
  OnStop();
  kal_host_end(code);
}

uint64_t WebMachine::RealUs() const {
  const double ms = emscripten_get_now() - host_->originMs;
  return ms > 0 ? uint64_t(ms * 1000.0) : 0;
}

// Hands the tab to the browser for this long (0: just long enough for its pending work). A
// resting machine also wakes for host input.
void WebMachine::Sleep(uint64_t us, bool wakeOnInput) {
  kal_host_sleep(double(us) / 1000.0, wakeOnInput ? 1 : 0);
  host_->lastYieldUs = RealUs();
}

uint64_t WebMachine::ClockUs() const {
  const Host& h = *host_;
  return h.scripted ? h.virtualUs : std::max(RealUs(), h.floorUs);
}

// Every call occupies at least its slot of machine time, so that a burst of speaker clicks has
// its length however fast the browser runs it. Real time catches up with a clock that ran ahead,
// and a game that computes for long still lets the page breathe.
void WebMachine::Advance(uint64_t us) {
  Host& h = *host_;
  const uint64_t real = RealUs();
  uint64_t ahead;
  if (h.scripted) {
    h.virtualUs += us;
    ahead = h.virtualUs;
  } else {
    h.floorUs = std::max(real, h.floorUs) + us;
    ahead = h.floorUs;
  }
  if (ahead > real + kLeadUs) {
    Sleep(ahead - kLeadUs / 2 - real, false);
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
  if (h.scripted) {
    h.virtualUs = std::max(h.virtualUs, us);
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

void WebMachine::PollHost() {}  // the event handlers queue input as it comes

void WebMachine::Present(bool) {
  Host& h = *host_;
  if (h.stopped) return;
  Surface& s = gfx();
  const bool open = s.IsOpen();
  if (s.ChangeCount() == h.pictureChange && open == h.pictureOpen) return;
  h.pictureChange = s.ChangeCount();
  h.pictureOpen = open;
  if (open) {
    h.width = s.Width(), h.height = s.Height();
    const auto page = s.ShownPixels();
    for (std::size_t i = 0; i < page.size(); ++i) h.picture[i] = page[i] ? kWhite : kBlack;
  } else {  // a closed screen shows black
    std::fill(h.picture.begin(), h.picture.end(), kBlack);
  }
  kal_host_picture(h.picture.data(), h.width, h.height);
}

// The game polls and nothing happened: rest until the machine's next tick or script action, or
// until host input comes. On the virtual clock the call's own cost already moved the time.
void WebMachine::Idle() {
  Host& h = *host_;
  if (h.scripted) return;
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
}

// What the game believes held when the tab loses the keyboard is let go, or a key released in
// another window would stay down in the game for ever.
void WebMachine::ReleaseAll() {
  Host& h = *host_;
  if (h.stopped) return;
  for (std::size_t k = 0; k < h.keysDown.size(); ++k)
    if (h.keysDown[k]) HostKeyUp(HostKey(k));
  h.keysDown.reset();
  Capture(false);
  ReleaseButtons();
  kal_host_wake();
}

void WebMachine::ToggleFullscreen() {
  kal_host_fullscreen();  // inside the key's handler, where the browser allows it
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

}  // namespace kal
