// The wait that ends when the display server has news (sdl_display_wait.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/host_clock.h"

namespace kal {

// The display connection the window's waits may sleep on (X11), or -1.
int DisplayConnection(SDL_Window* window);
// Sleeps until clock reads us or the display server has news (events waiting, or bytes on the
// connection); true when news ended it. connection -1: SDL's own wait, to the millisecond.
bool SleepUntilNews(int connection, const HostClock& clock, uint64_t us);

}  // namespace kal
