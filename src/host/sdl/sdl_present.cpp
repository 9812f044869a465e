// The window's picture: the shown page through the page scaler straight into the window's pixels,
// only what changed, handed over as one update; at most at the display's rate while the game polls.
#include <algorithm>
#include <span>
#include <system_error>

#include "host/menu_overlay.h"
#include "host/phosphor.h"
#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"

namespace kal {

// The window's pixels, made as soon as the window exists and painted black on a helper thread
// while the game loads, so that the first picture is drawn into memory as warm as a later frame's.
// Where the display server can show the window black by itself, the first picture then draws and
// hands over only what is lit, as a frame does, not the whole window.
void SdlMachine::PrepareFramebuffer() {
  Host& h = *host_;
  if (!EnsureFramebuffer()) return;
  SDL_Surface* fb = h.framebuffer;
  if (SDL_MUSTLOCK(fb)) return;  // pixels only while locked: the first picture touches them itself
  const uint32_t black = SDL_MapRGB(fb->format, 0, 0, 0);
  uint32_t* pixels = static_cast<uint32_t*>(fb->pixels);
  const std::size_t count = std::size_t(fb->pitch) / 4 * std::size_t(fb->h);
  try {
    h.warmPixels = std::thread([pixels, count, black] { std::fill(pixels, pixels + count, black); });
  } catch (const std::system_error&) {
    return;  // no thread: the first picture touches them itself, whole
  }
  if (h.shadow == nullptr && PaintWindowBlack(h.display, black)) h.scaler.AssumeBlack();
}

void SdlMachine::PixelsWarm() {
  Host& h = *host_;
  if (h.warmPixels.joinable()) h.warmPixels.join();
}

bool SdlMachine::EnsureFramebuffer() {
  Host& h = *host_;
  if (h.window == nullptr) return false;
  PixelsWarm();  // nothing replaces or draws into the pixels while they are being touched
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
    const PhosphorRgb fg = PhosphorColour(h.settings.Colour());
    h.scaler.SetColours(SDL_MapRGB(f, 0, 0, 0), SDL_MapRGB(f, fg.r, fg.g, fg.b), f->Rshift, f->Gshift,
                        f->Bshift);
    h.scaler.Configure(h.srcW, h.srcH, h.framebuffer->w, h.framebuffer->h, h.settings.Now().scale);
    const view::Rect pic = h.scaler.Picture();
    // Motion is measured in window coordinates, which differ from pixels on a high-density screen.
    int winW = 0, winH = 0;
    SDL_GetWindowSize(h.window, &winW, &winH);
    const double density = winW > 0 ? double(h.framebuffer->w) / winW : 1.0;
    h.pointer.Scale({int(pic.w / density), int(pic.h / density)}, {h.srcW, h.srcH});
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
  // An expose before the first picture asks for nothing more than that picture: the window is
  // black there already (its own background, or the whole first picture).
  PageScaler::Damage d =
      h.scaler.Draw(page, static_cast<uint32_t*>(fb->pixels), fb->pitch, h.repaint && h.shownOnce);
  DrawEscNote(d);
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
  PageScaler::Damage d = h.scaler.Draw(h.scaler.Last(), static_cast<uint32_t*>(fb->pixels), fb->pitch, true);
  DrawEscNote(d);
  if (SDL_MUSTLOCK(fb)) SDL_UnlockSurface(fb);
  h.repaint = false;
  Show(d);
}

// The Esc guard's note over what the scaler just drew (the framebuffer locked), in the damage.
void SdlMachine::DrawEscNote(PageScaler::Damage& d) {
  Host& h = *host_;
  const std::string_view note = h.escGuard.Note();
  h.escNoteShown = !note.empty();
  if (note.empty()) return;
  SDL_Surface* fb = h.framebuffer;
  const PhosphorRgb fg = PhosphorColour(h.settings.Colour());
  const view::Rect r = DrawNote(note, static_cast<uint32_t*>(fb->pixels), fb->pitch, fb->w, fb->h,
                                SDL_MapRGB(fb->format, fg.r, fg.g, fg.b), SDL_MapRGB(fb->format, 0, 0, 0));
  if (d.count < PageScaler::Damage::kMax) {
    d.rects[d.count++] = r;
  } else {
    d.count = 1;
    d.rects[0] = {0, 0, fb->w, fb->h};
  }
}

void SdlMachine::Present(bool frameEnd) {
  Host& h = *host_;
  if (frameEnd) h.Looked();
  if (h.window == nullptr) return;
  if (!PictureChanged() && !h.repaint) return;
  // In a busy wait the game may draw between every poll: show it at most at the display's rate.
  if (!frameEnd && PaceUs() < h.lastPresentUs + h.displayPeriodUs) return;
  PresentNow();
}

}  // namespace kal
