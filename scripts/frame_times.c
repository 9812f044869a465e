// Preloaded into the windowed game by scripts/board_smooth.py: notes the steady-clock time of
// every picture the game shows (SDL_UpdateWindowSurfaceRects), then passes the call on
// unchanged. Changes nothing the game does; the times go to the file named by KALDREON_FRAME_TIMES, one a line
// (CLOCK_MONOTONIC nanoseconds, the clock of Python's time.monotonic).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Rect SDL_Rect;

static int out_fd = -2;

static void note(void) {
  if (out_fd == -2) {
    const char* path = getenv("KALDREON_FRAME_TIMES");
    out_fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
  }
  if (out_fd < 0) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[40];
  int n = snprintf(line, sizeof line, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  if (write(out_fd, line, (size_t)n) < 0) out_fd = -1;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int count) {
  static int (*real)(SDL_Window*, const SDL_Rect*, int);
  if (!real) real = (int (*)(SDL_Window*, const SDL_Rect*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  note();
  return real(w, rects, count);
}
