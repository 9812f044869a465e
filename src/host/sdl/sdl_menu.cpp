// The machine menu in the window: opened by F1, a pad's Back or the right button held a second,
// run in an event loop of its own while the PC stands still, drawn over the last picture; what the
// player changes there reaches the machine, the window and the keeper at once (PlayerSettings).
#include <optional>
#include <string>
#include <string_view>

#include "host/menu_overlay.h"
#include "host/phosphor.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

namespace {
// The title while the menu is open says what stands the PC still and how it goes on.
constexpr std::string_view kMenuPause =
    " - Paused in the machine menu: choose Resume, or press F1, Esc or a pad's Back to go on";
}  // namespace

void SdlMachine::OnMenuKey() {
  host_->menuWanted = true;
}

// The scale or the colour changed: the scaler is set up afresh at the next picture. The Esc
// guard is the window's, on the player's key path.
void SdlMachine::ShowSettings() {
  host_->framebufferStale = true;
  host_->escGuard.SetOn(host_->settings.Now().escGuard);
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
  } else {
    DrawEscNote(d);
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
  ShowNote(std::string(kProgramTitle).append(kMenuPause));
  // A recording made or played keeps the speed it started with: a new one waits for the next start.
  h.menu.Open(h.settings.ForMenu(), FrameRateFixed());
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
        if (const auto pad = PadKeyOf(e.cbutton.button)) action = MenuPadsPressed(h.menu, 1u << int(*pad));
        redraw = true;
        break;
      case SDL_KEYDOWN:
        // The F1 that opened it, still held, repeats without closing it.
        if (const auto key = HostKeyFromScancode(e.key.keysym.scancode))
          action = MenuKeyDown(h.menu, *key, e.key.repeat != 0);
        redraw = true;
        break;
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
          MenuPointer(h.menu, l, int(pointerX * density), int(pointerY * density), false);
        } else if (e.button.button == SDL_BUTTON_LEFT) {
          action = MenuPointer(h.menu, l, x, y, true);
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
  h.padReader.Hush();
  h.clock.Hold(h.clock.Us() - from);
  h.lastPumpUs = h.clock.Us();
  h.audio.Hold(false);
  h.machineKeys.ForgetNote();
  if (h.window == nullptr) return;
  ShowNote({});
  DrawMenuOver();  // the picture without the menu
  if ((SDL_GetWindowFlags(h.window) & SDL_WINDOW_INPUT_FOCUS) != 0) Capture(true);
  if (action == MenuAction::SendGame) {
    // As Ctrl+B: the game just played goes to the board, when one is set.
    if (!h.machineKeys.KeyDown({'b', true, false}, h.clock.Us()))
      ShowNote("Kaldreon: no online board is set (board = URL in the settings file, or --board)");
    return;
  }
  h.menuActions.Do(*this, h.menu, action, h.clock.Us());
}

}  // namespace kal
