// Watches and drives a window from outside, as the X server sees it, for tools/measure. Times are
// CLOCK_MONOTONIC seconds, the clock of the script that runs it.
//   kaldreon-x-probe first-frame NAME TIMEOUT_S  when a window NAME first shows a lit pixel (start it
//       before the window is made: it learns of new windows and their pictures from the server)
//   kaldreon-x-probe keys WINDOW KEY COUNT [PREP]
//       COUNT presses of KEY through XTest (each held 50 ms), each timed from the press to the
//       first picture of the window that differs from the one before it; with PREP, that key is
//       pressed first and the window left to come to rest (the game's pause before its Space).
//       Prints one line a press: milliseconds, or "none" when nothing changed within a second;
//       then "grab MS", what one picture of the window takes (the resolution of the times).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Sleep(double s) {
  std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// A window being mapped or resized makes a grab fail; that is only a picture not had.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

Window FindByName(Display* d, Window w, const char* name) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    const bool match = std::strcmp(n, name) == 0;
    XFree(n);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindByName(d, children[i], name);
  if (children) XFree(children);
  return found;
}

// Pictures of one window through shared memory (MIT-SHM), a few times faster than XGetImage.
class Grabber {
 public:
  Grabber(Display* d, Window w) : d_(d), w_(w) {
    XWindowAttributes a{};
    if (!XShmQueryExtension(d) || !XGetWindowAttributes(d, w, &a)) return;
    img_ = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &shm_,
                           static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (!img_) return;
    shm_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(img_->bytes_per_line) * img_->height, IPC_CREAT | 0600);
    shm_.shmaddr = img_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(d, &shm_);
    XSync(d, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
  }
  ~Grabber() {
    if (!img_) return;
    XShmDetach(d_, &shm_);
    XDestroyImage(img_);
    shmdt(shm_.shmaddr);
  }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  // The window's picture, or empty when it cannot be had.
  std::vector<char> Grab() {
    if (!img_ || !XShmGetImage(d_, w_, img_, 0, 0, AllPlanes)) return {};
    return {img_->data, img_->data + static_cast<std::size_t>(img_->bytes_per_line) * img_->height};
  }

 private:
  Display* d_;
  Window w_;
  XImage* img_ = nullptr;
  XShmSegmentInfo shm_{};
};

bool Lit(const std::vector<char>& px) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4)
    if ((px[i] | px[i + 1] | px[i + 2]) != 0) return true;
  return false;
}

void Key(Display* d, KeyCode code, bool down) {
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XFlush(d);
}

KeyCode Code(Display* d, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  if (sym == NoSymbol) {
    std::fprintf(stderr, "unknown key %s\n", name);
    std::exit(2);
  }
  return XKeysymToKeycode(d, sym);
}

// The first lit picture of the window NAME, told by the server itself: every window made on the
// root is watched for damage from its first moment, and only the rectangles a picture changed are
// looked at. Nothing polls, so the server is as free for the window as it is with nobody watching
// (pictures of the whole window every millisecond kept it busy enough to hold a start-up back by
// ten milliseconds or more). The time is taken when a changed rectangle with a lit pixel has been
// read back, after the server drew it.
int FirstFrame(Display* d, const char* name, double timeoutS) {
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
    std::fprintf(stderr, "the display has no DAMAGE extension\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  std::vector<Damage> damages;
  const auto watch = [&](Window w) { damages.push_back(XDamageCreate(d, w, XDamageReportRawRectangles)); };
  Window rootBack = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, root, &rootBack, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) watch(children[i]);
    if (children) XFree(children);
  }
  XSync(d, False);
  Window named = 0;
  const double end = Now() + timeoutS;
  while (Now() < end) {
    if (!XPending(d)) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 10);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
      watch(e.xcreatewindow.window);
    } else if (e.type == damageEvent + XDamageNotify) {
      const auto& de = reinterpret_cast<const XDamageNotifyEvent&>(e);
      const Window w = static_cast<Window>(de.drawable);
      if (named == 0 && FindByName(d, w, name) == w) named = w;
      if (w != named || de.area.width == 0 || de.area.height == 0) continue;
      // Read back in strips from the top, so that a lit picture is known from its first rows and
      // a big one costs no more than a small one.
      constexpr int kStrip = 8;
      for (int y = 0; y < de.area.height; y += kStrip) {
        const int rows = std::min(kStrip, de.area.height - y);
        XImage* img = XGetImage(d, w, de.area.x, de.area.y + y, de.area.width, static_cast<unsigned>(rows),
                                AllPlanes, ZPixmap);
        const double had = Now();
        if (!img) break;
        std::vector<char> px(img->data,
                             img->data + static_cast<std::size_t>(img->bytes_per_line) * img->height);
        XDestroyImage(img);
        if (Lit(px)) {
          std::printf("%.6f\n", had);
          return 0;
        }
      }
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s first-frame NAME TIMEOUT_S | keys WINDOW KEY COUNT [PREP]\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const std::string mode = argv[1];
  if (mode == "first-frame") return FirstFrame(d, argv[2], std::atof(argv[3]));
  if (mode == "keys" && argc >= 5) {
    const Window w = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    const KeyCode key = Code(d, argv[3]);
    const int count = std::atoi(argv[4]);
    const KeyCode prep = argc > 5 ? Code(d, argv[5]) : 0;
    Grabber grabber(d, w);
    double grabbing = 0;
    int grabs = 0;
    for (int i = 0; i < count; ++i) {
      if (prep) {
        Key(d, prep, true);
        Sleep(0.05);
        Key(d, prep, false);
      }
      // At rest: two pictures a tenth of a second apart are the same.
      std::vector<char> before = grabber.Grab();
      for (int tries = 0; tries < 50; ++tries) {
        Sleep(0.1);
        std::vector<char> again = grabber.Grab();
        if (again == before) break;
        before.swap(again);
      }
      const double pressed = Now();
      Key(d, key, true);
      double shown = 0;
      bool released = false;
      while (Now() - pressed < 1.0) {
        if (!released && Now() - pressed >= 0.05) {
          Key(d, key, false);
          released = true;
        }
        const double start = Now();
        const bool changed = grabber.Grab() != before;
        grabbing += Now() - start;
        ++grabs;
        if (changed) {
          shown = Now();
          break;
        }
      }
      if (!released) {
        Sleep(std::max(0.0, 0.05 - (Now() - pressed)));
        Key(d, key, false);
      }
      if (shown > 0) {
        std::printf("%.3f\n", (shown - pressed) * 1000);
      } else {
        std::printf("none\n");
      }
      std::fflush(stdout);
      Sleep(0.15);
    }
    std::printf("grab %.3f\n", grabs ? grabbing / grabs * 1000 : 0.0);
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
