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
  unsigned long (*nextRequest)(_XDisplay*) = nullptr;  // the number the next request will have
  // The next request's number when the connection was last looked at whole (everything asked had
  // gone out, and nothing the server had sent was waiting in Xlib): while no request is made
  // after it, nothing can be read either, so news can only be on the connection itself.
  unsigned long lookedAt = 0;
  bool looked = false;
};
DisplayLink LinkDisplay(SDL_Window* window);
// The window's own background black on the display server, shown at once: what the server shows
// wherever nothing was put (before the first picture, where it is dark, after an expose). black is
// the pixel value of black. False when there is no such background to set.
bool PaintWindowBlack(const DisplayLink& link, uint32_t black);
// Sleeps until clock reads us or the display server has news (events waiting, or bytes on the
// connection); true when news ended it, for the caller to pump. Without a connection: SDL's own
// wait, to the millisecond.
bool SleepUntilNews(DisplayLink& link, const HostClock& clock, uint64_t us);
// SDL's event pump; when it asks the server nothing (its reading ends with the connection looked
// at whole), the next sleep need not look again.
void PumpDisplay(DisplayLink& link);

}  // namespace kal
