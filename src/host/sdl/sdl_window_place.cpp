// The window's place on the desktop and what its title says: fullscreen and back, the size and
// place the player leaves it in (kept for the next run), and the machine keys' notes.
#include <string>

#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

void SdlMachine::ToggleFullscreen() {
  SwitchFullscreen();
}

void SdlMachine::SwitchFullscreen() {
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
  h.machineKeys.FullscreenSwitched(!full);
}

// The window's size and place as the player left it, kept for the next run; not while it is
// fullscreen, maximised or minimised (the next run opens as a plain window), and not while the
// desktop is still placing it.
void SdlMachine::KeepWindowPlace() {
  Host& h = *host_;
  if (h.settings.Keeper() == nullptr || h.window == nullptr || h.clock.Us() < h.settleUntilUs) return;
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
  Settings s = h.settings.Now();
  s.window = p;
  h.settings.Changed(s);
}

void SdlMachine::SetSoundVolume(int percent) {
  host_->audio.SetVolume(percent);
}

void SdlMachine::ShowNote(std::string_view text) {
  Host& h = *host_;
  if (h.window == nullptr) return;
  const std::string title(text.empty() ? kProgramTitle : text);
  SDL_SetWindowTitle(h.window, title.c_str());
}

void SdlMachine::OnScreenshot(std::string_view file, bool saved) {
  Host& h = *host_;
  if (h.window == nullptr) return;
  h.machineKeys.ScreenshotTaken(file, saved, h.clock.Us());
}

}  // namespace kal
