#include "host/web/web_machine.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/held_input.h"
#include "host/machine_clock.h"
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
void kal_host_volume(int percent);
void kal_host_note(const char* text);
void kal_host_end(int code);
}

namespace kal {

namespace {
constexpr const char* kCanvas = "#canvas";
constexpr uint64_t kYieldEveryUs = 50000;                       // the tab is never held longer than this
constexpr uint64_t kHeartbeatUs = 100000;                       // the audio thread hears the clock this often
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;  // RGBA bytes, little-endian

// The key as the machine keys read a chord: KeyboardEvent.key is what the key shows in the
// player's layout, one character for the keys that show one.
KeyChord ChordOf(const EmscriptenKeyboardEvent& e) {
  const bool one = e.key[0] != '\0' && e.key[1] == '\0' && static_cast<unsigned char>(e.key[0]) < 0x80;
  return {.label = one ? e.key[0] : '\0', .ctrl = e.ctrlKey != 0, .alt = e.altKey != 0};
}
}  // namespace

struct WebMachine::Host {
  Host(WebMachine& m, MachineKeysHost& notes) : keys(m), pointer(m), machineKeys(m, notes, nullptr) {}

  MachineClock clock;        // on real time, or (scripted) the headless machine's
  double originMs = 0;       // performance.now() at machine time 0
  uint64_t lastYieldUs = 0;  // real time of the last hand-back to the browser
  uint64_t lastBeatUs = 0;
  bool stopped = false;

  std::vector<uint32_t> picture;  // the last presented picture, as the canvas's pixels
  uint64_t pictureChange = ~uint64_t(0);
  bool pictureOpen = false;
  int width = 640, height = 200;

  double viewW = 0, viewH = 0;  // the canvas's size on the page when motion was last scaled
  HeldKeys keys;
  Pointer pointer;
  MachineKeys machineKeys;  // the tab keeps no settings: the player's changes last the visit
};

// The browser's event handlers. They run while the game sleeps, queue the event on the machine
// clock and wake a resting machine; they never run game code themselves.
struct WebMachine::Events {
  static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (h.stopped) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    // The volume chords are the machine's, and the browser's zoom on them is kept back too.
    if (down && h.machineKeys.KeyDown(ChordOf(*e), m.RealUs())) return EM_TRUE;
    const auto key = HostKeyFromCode(e->code);
    if (!key) return EM_FALSE;
    // Esc frees the pointer, as browsers demand; the machine does it itself, so that it is so in
    // every browser, and the key still goes to the game.
    if (down && *key == HostKey::Esc) m.Capture(false);
    // F11 and Alt+Enter go to the machine like any key; it keeps them from the game.
    h.keys.Keyboard(*key, down, e->repeat != 0);
    kal_host_wake();
    return KeepFromBrowser(*key, e->ctrlKey || e->metaKey) ? EM_TRUE : EM_FALSE;
  }

  static EM_BOOL Down(int, const EmscriptenMouseEvent* e, void* self) {
    return Button(*static_cast<WebMachine*>(self), *e, true) ? EM_TRUE : EM_FALSE;
  }

  static EM_BOOL Up(int, const EmscriptenMouseEvent* e, void* self) {
    Button(*static_cast<WebMachine*>(self), *e, false);
    return EM_FALSE;
  }

  // The DOM numbers left, middle and right from 0. The pointer is taken in the click's own
  // handler, as the browser demands. False for a button that is none of the machine's.
  static bool Button(WebMachine& m, const EmscriptenMouseEvent& e, bool down) {
    Host& h = *m.host_;
    const int b = MachineButton(e.button);
    if (b < 0 || h.stopped) return false;
    switch (h.pointer.Button(b, down)) {
      case Pointer::Wish::Take:
        m.Capture(true);
        break;
      case Pointer::Wish::GiveBack:
        m.Capture(false);
        break;
      case Pointer::Wish::None:
        kal_host_wake();
        break;
    }
    return true;
  }

  static EM_BOOL Move(int, const EmscriptenMouseEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    if (!h.pointer.IsCaptured() || h.stopped) return EM_FALSE;
    // Motion comes in the page's pixels; the picture's size on the page decides their worth.
    double w = 0, ht = 0;
    emscripten_get_element_css_size(kCanvas, &w, &ht);
    if (w != h.viewW || ht != h.viewH) {
      h.viewW = w, h.viewH = ht;
      h.pointer.Scale({int(std::lround(w)), int(std::lround(ht))}, {h.width, h.height});
    }
    h.pointer.Move(int(e->movementX), int(e->movementY));
    kal_host_wake();
    return EM_FALSE;
  }

  static EM_BOOL Lock(int, const EmscriptenPointerlockChangeEvent* e, void* self) {
    auto& m = *static_cast<WebMachine*>(self);
    Host& h = *m.host_;
    // Esc gives the pointer back by the browser's rule, whatever the page wants.
    if (!e->isActive && h.pointer.IsCaptured()) {
      h.pointer.Captured(false);
      h.pointer.ReleaseButtons();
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
    : MachineHost(options), host_(std::make_unique<Host>(*this, static_cast<MachineKeysHost&>(*this))) {
  Host& h = *host_;
  h.picture.assign(720 * 348, kBlack);
  h.originMs = emscripten_get_now();
  kal_host_init(options.dataDir.c_str(), store.c_str());
  kal_host_store_open();  // reported on the page when it fails; the game then starts without
  kal_host_volume(Volume());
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
  if (!h.clock.Virtual()) {
    h.clock.StartVirtual(MachineClock::kLeadUs);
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
  return host_->clock.Read(RealUs());
}

// The clock's rules are host/machine_clock.h's; a game that computes for long still lets the page
// breathe.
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

// The event handlers queue input as it comes; a machine key's note leaves when its time is over.
void WebMachine::PollHost() {
  host_->machineKeys.Tick(RealUs());
}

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
  SwitchFullscreen();
}

void WebMachine::SwitchFullscreen() {
  kal_host_fullscreen();  // inside the key's handler, where the browser allows it
}

void WebMachine::SetSoundVolume(int percent) {
  kal_host_volume(percent);
}

void WebMachine::ShowNote(std::string_view text) {
  const std::string note(text);
  kal_host_note(note.c_str());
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

}  // namespace kal
