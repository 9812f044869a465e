// What the tab's jobs share (set-up, the clock and the picture, the input, the menu): the
// browser's side of the machine (web_machine.js) and WebMachine's state, for its own files only.
#pragma once

#include <emscripten/html5.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/esc_guard.h"
#include "host/held_input.h"
#include "host/machine_clock.h"
#include "host/machine_keys.h"
#include "host/machine_menu.h"
#include "host/menu_action.h"
#include "host/pads.h"
#include "host/page_scaler.h"
#include "host/phosphor.h"
#include "host/player_settings.h"
#include "host/settings/settings_table.h"
#include "host/view.h"
#include "host/web/web_machine.h"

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
void kal_host_note(const char* text);
void kal_host_paused(int paused, int why, double clockUs, double frames, double ticks);
void kal_host_menu(int open);
void kal_host_menu_rows(int x, int width, int top, int rowHeight, int rows, int textX, int glyphWidth);
void kal_host_keep(const char* choices);
void kal_host_offer(int on);
void kal_host_send_game();
void kal_host_typing(int wanted);
int kal_host_pads(int* state, int maxPads);
}

namespace kal {

inline constexpr const char* kCanvas = "#canvas";
inline constexpr uint64_t kYieldEveryUs = 50000;  // the tab is never held longer than this
inline constexpr uint64_t kHeartbeatUs = 100000;  // the audio thread hears the clock this often
inline constexpr uint32_t kBlack = 0xFF000000u;   // RGBA bytes, little-endian
inline constexpr int kMaxView = 8192;             // device pixels across or down, at most
inline constexpr uint64_t kAwayCheckMs = 1000;    // a machine standing still looks again this often
inline constexpr uint64_t kMenuPadsEveryMs = 16;  // the menu reads the pads this often while one is there
inline constexpr uint64_t kEscAfterLockUs =
    250000;  // an Esc this soon after the browser freed the pointer freed it

// Why the PC stands still, as the page says it.
enum Why : int { kHidden, kBlurred, kInMenu, kPageMenu };

// The pads as the page reads them (the Gamepad API's standard layout): a bit per button, then the
// four axes scaled to -32767..32767.
inline constexpr int kPads = 4;
inline constexpr int kPadInts = 5;

inline uint64_t WholeUs(double ms) {
  return ms > 0 ? uint64_t(ms * 1000.0) : 0;
}

inline uint32_t Rgba(PhosphorRgb c) {
  return 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
}

inline view::Size CanvasCssSize() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  return {int(std::lround(w)), int(std::lround(h))};
}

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

struct WebMachine::Host final : MachineKeysHost {
  Host(WebMachine& m, const MachineOptions& options, const WindowOptions& given, const Settings& kept)
      : self(m),
        window(given),
        keeper(kept),
        settings(m, *this, &keeper, SettingsOf(options, given)),
        keys(m),
        pointer(m),
        machineKeys(m, *this, settings),
        escGuard(m, given.escGuard) {
    keys.Guard(&escGuard);
  }

  WebMachine& self;
  WindowOptions window;  // the steady clock; the rest of the window's are the player's settings'
  TabKeeper keeper;
  PlayerSettings settings;   // the address's and the kept ones, then the player's (the menu, the keys)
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
  EscGuard escGuard;          // the player's keys and pads pass it (through keys)
  bool escNoteShown = false;  // the guard's note is over the picture
  PadReader pads;
  PadClock padClock;
  int padCount = 0;
  uint64_t escFreesUntilUs = 0;  // an Esc down before then freed the pointer (real time)
  bool escSwallowed = false;     // and its release is nobody's either

  bool hidden = false, blurred = false, pageMenu = false;
  bool typing = false;  // the program waits for typed characters, as the page was last told

  // The machine menu over the picture (F1, a pad's Back, the page's Menu button).
  MachineMenu menu;
  MenuActions menuActions;
  bool menuWanted = false;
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

  // MachineKeysHost: the player's settings reach the page's sound, picture and fullscreen. The
  // settings hear where the switch goes, so that the menu shows it and steps it from there.
  void SwitchFullscreen() override {
    Settings s = settings.Now();
    s.fullscreen = kal_host_fullscreen() != 0;
    settings.Changed(s);
  }
  void SetSoundVolume(int percent) override { kal_host_volume(percent); }
  void ShowSettings() override { self.ShowSettings(); }
  void ShowNote(std::string_view text) override { kal_host_note(std::string(text).c_str()); }
};

}  // namespace kal
