// The tab's input: the browser's keys (the machine's chords first), the pointer taken and given
// back, the page's own controls and the menu's pointing, the pads; all of it let go when the tab
// loses the keyboard. The handlers run while the game sleeps, queue the event on the machine clock
// and wake a resting machine; they never run game code themselves.
#include <emscripten.h>

#include <array>
#include <string_view>

#include "host/menu_overlay.h"
#include "host/web/web_host.h"
#include "host/web/web_keys.h"

namespace kal {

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
    const int was = h.menu.Selected();
    const MenuAction a = MenuPointer(h.menu, LayOutMenu(h.menu, h.viewW, h.viewH), fx, fy, click);
    if (click || h.menu.Selected() != was) m.TakeMenu(a);
  }
  static void PageClose(WebMachine& m) {
    if (m.host_->stopped) return;
    m.host_->closeAsked = true;
    m.HostClose();
    kal_host_wake();
  }
};

// The browser's events to the handlers above.
void WebMachine::Listen() {
  Host& h = *host_;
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
EMSCRIPTEN_KEEPALIVE void kal_page_send_esc(void* machine) {
  static_cast<kal::WebMachine*>(machine)->SendEsc();
}
EMSCRIPTEN_KEEPALIVE void kal_page_menu_point(void* machine, double x, double y, int click) {
  kal::WebMachine::Events::MenuPoint(*static_cast<kal::WebMachine*>(machine), x, y, click != 0);
}
}
