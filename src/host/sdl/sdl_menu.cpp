// The machine menu in the window: opened by F1, a pad's Back or the right button held a second,
// run in an event loop of its own while the PC stands still, drawn over the last picture; what the
// player changes there reaches the machine, the window and the keeper at once (PlayerSettings).
#include <optional>
#include <string>

#include "host/menu_overlay.h"
#include "host/phosphor.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

namespace {
constexpr uint64_t kSendEscUs = 100000;  // the menu's Send Esc holds the key this long
}  // namespace

void SdlMachine::OnMenuKey() {
  host_->menuWanted = true;
}

namespace {

std::optional<MenuInput> MenuInputOfButton(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return MenuInput::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return MenuInput::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return MenuInput::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return MenuInput::Right;
    case SDL_CONTROLLER_BUTTON_A:
      return MenuInput::Choose;
    case SDL_CONTROLLER_BUTTON_B:
      return MenuInput::Back;
    case SDL_CONTROLLER_BUTTON_X:
      return MenuInput::Clear;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The scale or the colour changed: the scaler is set up afresh at the next picture.
void SdlMachine::ShowSettings() {
  host_->framebufferStale = true;
}

// The last picture again, whole, with the menu over it when it is open; one update.
void SdlMachine::DrawMenuOver() {
  Host& h = *host_;
  if (!h.shownOnce || !EnsureFramebuffer()) return;
  SDL_Surface* fb = h.framebuffer;
  if (SDL_MUSTLOCK(fb)) SDL_LockSurface(fb);
  auto* pixels = static_cast<uint32_t*>(fb->pixels);
  PageScaler::Damage d = h.scaler.Draw(h.scaler.Last(), pixels, fb->pitch, true);
  if (h.menu.IsOpen()) {
    const PhosphorRgb fg = PhosphorColour(h.settings.Colour());
    const SDL_PixelFormat* f = fb->format;
    DrawMenu(h.menu, LayOutMenu(h.menu, fb->w, fb->h), pixels, fb->pitch, SDL_MapRGB(f, fg.r, fg.g, fg.b),
             SDL_MapRGB(f, 0, 0, 0));
  }
  if (SDL_MUSTLOCK(fb)) SDL_UnlockSurface(fb);
  h.repaint = false;
  d.count = 1;
  d.rects[0] = {0, 0, fb->w, fb->h};
  Show(d);
}

// The menu's own event loop. The PC stands still meanwhile exactly as when the window is in the
// background: no frames, no ticks, the speaker held, and the clock held back by the time the menu
// was open, so the machine goes on from the very microsecond it stopped at.
void SdlMachine::RunMenu() {
  Host& h = *host_;
  h.menuWanted = false;
  if (h.window == nullptr) return;
  const uint64_t from = h.clock.Us();
  h.audio.Hold(true);
  ReleaseAll();
  Capture(false);  // the pointer is the menu's now
  ShowNote(std::string(kProgramTitle) + " - Paused");
  h.menu.Open(h.settings.ForMenu());
  // The pad's Back that opened it is not also the press that closes it, and the pointer let go
  // of (which the window system may put anywhere) points at nothing until the player moves it.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP);
  SDL_FlushEvent(SDL_MOUSEMOTION);
  int pointerX = 0, pointerY = 0;
  SDL_GetMouseState(&pointerX, &pointerY);
  DrawMenuOver();
  MenuAction action = MenuAction::None;
  // A signal is taken at once (within a tenth of a second: it wakes no display connection).
  while (h.window != nullptr && h.menu.IsOpen() && !Leaving()) {
    h.pads.Update(h.clock.Us());  // the pads' buttons come as events
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, h.pads.Count() > 0 ? 10 : 100) == 0) continue;
    bool redraw = false;
    switch (e.type) {
      case SDL_QUIT:
        action = MenuAction::Quit;
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        redraw = h.repaint;
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        h.pads.Handle(e);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK ||
            e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
          action = MenuAction::Close;
        } else if (const auto in = MenuInputOfButton(e.cbutton.button)) {
          action = h.menu.Press(*in);
        }
        redraw = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode code = e.key.keysym.scancode;
        if (code == SDL_SCANCODE_F1 && e.key.repeat != 0) break;  // the F1 that opened it, still held
        if (code == SDL_SCANCODE_F1) {
          action = MenuAction::Close;
        } else if (h.menu.Capturing()) {
          if (const auto key = HostKeyFromScancode(code)) action = h.menu.TakeKey(*key);
        } else if (const auto key = HostKeyFromScancode(code)) {
          if (const auto in = MenuInputOf(*key)) action = h.menu.Press(*in);
        }
        redraw = true;
        break;
      }
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL: {
        if (!EnsureFramebuffer()) break;
        const MenuLayout l = LayOutMenu(h.menu, h.framebuffer->w, h.framebuffer->h);
        int winW = 0, winH = 0;
        SDL_GetWindowSize(h.window, &winW, &winH);
        const double density = winW > 0 ? double(h.framebuffer->w) / winW : 1.0;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const int x = int(mx * density), y = int(my * density);
        const int rowBefore = h.menu.Selected();
        if (e.type == SDL_MOUSEWHEEL) {
          action = h.menu.Press(e.wheel.y > 0 ? MenuInput::Up : MenuInput::Down);
        } else if (e.type == SDL_MOUSEMOTION) {
          if (e.motion.x == pointerX && e.motion.y == pointerY) break;
          pointerX = e.motion.x, pointerY = e.motion.y;
          h.menu.Point(l.RowAt(int(pointerX * density), int(pointerY * density)));
        } else if (e.button.button == SDL_BUTTON_LEFT) {
          action = h.menu.Click(l.RowAt(x, y), l.OnBar(x));
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
          action = h.menu.Press(MenuInput::Back);
        }
        redraw = e.type != SDL_MOUSEMOTION || h.menu.Selected() != rowBefore;
        break;
      }
      default:
        break;
    }
    if (!(h.menu.Choices() == h.settings.ForMenu())) h.settings.Change(h.menu.Choices());
    if (action != MenuAction::None) break;
    if (redraw || h.repaint) DrawMenuOver();
    h.settings.Tick(h.clock.Us());
  }
  h.menu.Close();
  h.clock.Hold(h.clock.Us() - from);
  h.lastPumpUs = h.clock.Us();
  h.audio.Hold(false);
  h.machineKeys.ForgetNote();
  if (h.window == nullptr) return;
  ShowNote({});
  DrawMenuOver();  // the picture without the menu
  if ((SDL_GetWindowFlags(h.window) & SDL_WINDOW_INPUT_FOCUS) != 0) Capture(true);
  switch (action) {
    case MenuAction::Quit:
      HostClose();
      break;
    case MenuAction::SendEsc:
      // A tap the game sees: down now, up a little later, as a key pressed by hand.
      HostPadKey(HostKey::Esc, true);
      h.escUntilUs = h.clock.Us() + kSendEscUs;
      break;
    case MenuAction::None:
    case MenuAction::Close:
      break;
  }
}

}  // namespace kal
