// The window's geometry, free of SDL: where the 4:3 picture sits in a window, how big the window
// starts, the sharp-scaling sample taps, and relative mouse motion in emulated-screen pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kal::view {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Size {
  int w = 0, h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The largest 4:3 rectangle centred in a window of w x h (black bars on the other axis).
Rect Letterbox(int w, int h);

// Integer scaling: one whole factor per axis, the pair whose picture fits the window and comes
// nearest the 4:3 shape (measured as a ratio, so 10 % too wide and 10 % too tall weigh the same);
// of two pairs equally near, the larger picture. Never below 1 x 1, even in a window too small.
Size IntegerFactors(Size window, Size page);
// The integer-scaled picture centred in a window of w x h. A window too small for even one to one
// gets the sharp picture (Letterbox) instead: a cropped page would hide part of the game.
Rect IntegerPlace(int w, int h, Size page);

// --scale 1 shows one window pixel per emulated pixel across: 640x480 for the colour adapter,
// 720x540 for Hercules; --scale N is N times that.
Size BaseSize(bool hercules);
// The window a run starts with: N x the base size for --scale N; otherwise 1280x960, shrunk
// (still 4:3) to fit the usable desktop when that is smaller. A desktop of 0 x 0 means unknown.
Size InitialWindowSize(int scale, bool hercules, Size desktop);

// The window as the settings left it, on the desktop there is now: the saved size, shrunk to the
// usable area of the display it opens on when it is larger (the file may come from a bigger
// screen), and the saved place while the top strip of the window, where its title bar is, lies
// at least 64 x 16 pixels on one of the displays; otherwise no place (the desktop centres it).
struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Start {
  Size size;
  std::optional<Point> place;
  friend bool operator==(const Start&, const Start&) = default;
};
Start RestoredWindow(Size saved, std::optional<Point> place, std::span<const Rect> displays);

// One output pixel along an axis: source samples a and b and the weight of b, 0..256.
struct Tap {
  uint16_t a = 0, b = 0;
  uint16_t w = 0;
};
// Sharp scaling along one axis: the source is blown up by the smallest whole factor that reaches
// dst (nearest neighbour), then filtered linearly down to dst. Each source pixel stays a crisp
// block; only the seam between two blocks may get one blended output pixel. taps.size() == dst.
void SharpTaps(int src, int dst, std::span<Tap> taps);

// Relative motion of the host mouse, window pixels in, emulated-screen pixels out; the fractions
// are kept so that slow motion is not lost and a round trip comes back to the same place.
class MotionScaler {
 public:
  // view: the picture's size in window pixels; screen: the emulated screen.
  void Configure(Size view, Size screen);
  // Returns whole emulated pixels of this motion (dx, dy), keeping the rest for later.
  void Move(int winDx, int winDy, int& dx, int& dy);
  void Reset() { restX_ = restY_ = 0; }

 private:
  double fx_ = 1.0, fy_ = 1.0;
  double restX_ = 0, restY_ = 0;
};

}  // namespace kal::view
