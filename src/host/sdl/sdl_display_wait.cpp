// The wait that ends when the display server has news: on X11 the process sleeps on the display
// connection itself, to the microsecond, so a key pressed during a frame's wait wakes it at once
// and a wait that nothing interrupts still ends on time. Before it sleeps it asks Xlib whether
// news came in with the last reply (no system call), rather than pumping SDL's events, which
// asks the server several times. Elsewhere SDL's own wait stands in for the whole milliseconds
// and a plain sleep for the rest (news in that last part waits for it).
//
// Kept apart from the rest of the window: the X11 headers SDL_syswm.h brings define macros
// (None, Bool, Status) that would clash with the machine's names, so nothing else comes in here.
#include "host/sdl/sdl_display_wait.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <ctime>

namespace kal {

DisplayLink LinkDisplay(SDL_Window* window) {
  DisplayLink link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return link;
  link.fd = ConnectionNumber(info.info.x11.display);
  // The Xlib SDL opened for the window, never another one.
  if (void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
    link.eventsQueued = reinterpret_cast<int (*)(_XDisplay*, int)>(dlsym(xlib, "XEventsQueued"));
    link.flush = reinterpret_cast<int (*)(_XDisplay*)>(dlsym(xlib, "XFlush"));
    link.setBackground = reinterpret_cast<int (*)(_XDisplay*, unsigned long, unsigned long)>(
        dlsym(xlib, "XSetWindowBackground"));
    link.clear = reinterpret_cast<int (*)(_XDisplay*, unsigned long)>(dlsym(xlib, "XClearWindow"));
    link.nextRequest = reinterpret_cast<unsigned long (*)(_XDisplay*)>(dlsym(xlib, "XNextRequest"));
    link.window = info.info.x11.window;
    if (link.eventsQueued != nullptr && link.flush != nullptr) link.display = info.info.x11.display;
    dlclose(xlib);  // SDL still holds it
  }
#else
  (void)window;
#endif
  return link;
}

bool PaintWindowBlack(const DisplayLink& link, uint32_t black) {
  if (link.display == nullptr || link.setBackground == nullptr || link.clear == nullptr || link.window == 0)
    return false;
  link.setBackground(link.display, link.window, black);
  link.clear(link.display, link.window);
  link.flush(link.display);
  return true;
}

namespace {

// Nothing was asked of the server since the connection was last looked at whole. A wake-up for a
// timer tick finds it so, and sleeps again without a flush (which reads the connection, twice).
bool Quiet(const DisplayLink& link) {
  return link.looked && link.nextRequest != nullptr && link.nextRequest(link.display) == link.lookedAt;
}

}  // namespace

void PumpDisplay(DisplayLink& link) {
  if (link.display == nullptr || link.nextRequest == nullptr) {
    SDL_PumpEvents();
    return;
  }
  // Taken before: a request SDL makes after its last look goes out at our next one.
  const unsigned long before = link.nextRequest(link.display);
  SDL_PumpEvents();
  link.looked = link.nextRequest(link.display) == before;
  link.lookedAt = before;
}

bool SleepUntilNews(DisplayLink& link, const HostClock& clock, uint64_t us) {
  // What the display server sent already is looked at first: news may be waiting in SDL's queue,
  // or in the connection's buffer, where the descriptor would never wake us for it.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  if (link.display != nullptr) {
    if (!Quiet(link)) {
      link.flush(link.display);
      if (link.eventsQueued(link.display, QueuedAlready) > 0) return true;
      if (link.nextRequest != nullptr) link.lookedAt = link.nextRequest(link.display), link.looked = true;
    }
  } else {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  }
  const uint64_t now = clock.Us();
  if (now >= us) return false;
  const uint64_t rest = us - now;
  if (link.fd >= 0) {
    pollfd fd{link.fd, POLLIN, 0};
    const timespec timeout{time_t(rest / 1000000), long(rest % 1000000) * 1000};
    return ppoll(&fd, 1, &timeout, nullptr) > 0;
  }
  if (rest >= 1000 && SDL_WaitEventTimeout(nullptr, int(rest / 1000)) == 1) return true;
  clock.SleepUntil(us);
  return false;
}

}  // namespace kal
