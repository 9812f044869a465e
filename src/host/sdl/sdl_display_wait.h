// The wait that ends when the display server has news (sdl_display_wait.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/host_clock.h"

struct _XDisplay;  // Xlib's Display

namespace kal {

// The window's display connection, when it has one to sleep on (X11): its descriptor, and the two
// Xlib calls that tell without a system call whether news is already waiting in the connection's
// buffer (from the library SDL loaded; none, and SDL's own pump stands in).
struct DisplayLink {
  int fd = -1;
  _XDisplay* display = nullptr;
  int (*eventsQueued)(_XDisplay*, int) = nullptr;
  int (*flush)(_XDisplay*) = nullptr;
  unsigned long window = 0;  // the X window, for its background
  int (*setBackground)(_XDisplay*, unsigned long, unsigned long) = nullptr;
  int (*clear)(_XDisplay*, unsigned long) = nullptr;
};
DisplayLink LinkDisplay(SDL_Window* window);
// The window's own background black on the display server, shown at once: what the server shows
// wherever nothing was put (before the first picture, where it is dark, after an expose). black is
// the pixel value of black. False when there is no such background to set.
bool PaintWindowBlack(const DisplayLink& link, uint32_t black);
// Sleeps until clock reads us or the display server has news (events waiting, or bytes on the
// connection); true when news ended it, for the caller to pump. Without a connection: SDL's own
// wait, to the millisecond.
bool SleepUntilNews(const DisplayLink& link, const HostClock& clock, uint64_t us);

}  // namespace kal
