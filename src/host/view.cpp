/*
 * Computes window and picture rectangles, scaling samples and mouse steps from plain numbers; the
 * only state is what a MotionScaler carries between moves. Letterbox is the common base: a
 * shrunken starting window is fitted with it, and integer placement falls back on it. Configure
 * must run before Move, or the factors stay at 1.
 */
#include "host/view.h"

#include <algorithm>
#include <cmath>

namespace kal::view {

Rect Letterbox(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  Rect r;
  // Cross-multiplied in 64 bits, so nothing is rounded or overflows: 1920x1080 compares 5760 with
  // 4320 and gets 1440x1080 at x = 240.
  if (int64_t(w) * 3 >= int64_t(h) * 4) {  // wider than 4:3: bars left and right
    r.h = h;
    r.w = int(int64_t(h) * 4 / 3);
  } else {
    r.w = w;
    r.h = int(int64_t(w) * 3 / 4);
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

Size BaseSize(bool hercules) {
  return hercules ? Size{720, 540} : Size{640, 480};
}

Size InitialWindowSize(int scale, bool hercules, Size desktop) {
  if (scale > 0) {
    const Size base = BaseSize(hercules);
    return {base.w * scale, base.h * scale};
  }
  Size s{1280, 960};
  if (desktop.w > 0 && desktop.h > 0 && (desktop.w < s.w || desktop.h < s.h)) {
    // Leave room for the title bar and panels the usable area may not account for.
    const Rect fit = Letterbox(desktop.w * 9 / 10, desktop.h * 9 / 10);
    // A 1366x768 desktop gives a fit of 921x691, so unit is 230 and the window 920x690. The floor
    // of 80 holds it at 320x240 even on a smaller desktop.
    const int unit = std::max(fit.h / 3, 80);  // exactly 4:3
    s = {unit * 4, unit * 3};
  }
  return s;
}

Size IntegerFactors(Size window, Size page) {
  Size best{1, 1};
  if (page.w <= 0 || page.h <= 0) return best;
  double bestError = -1;
  int64_t bestArea = 0;
  // A 640x200 page in 1280x960 finds 1x2 and 2x4 equally near (shape 1.2); the larger area picks
  // 2x4, 1280x800.
  for (int fx = 1; fx * page.w <= window.w; ++fx) {
    for (int fy = 1; fy * page.h <= window.h; ++fy) {
      const double shape = (double(fx) * page.w * 3) / (double(fy) * page.h * 4);  // 1 is 4:3
      const double error = std::abs(std::log(shape));
      const int64_t area = int64_t(fx) * page.w * fy * page.h;
      // Shapes within a thousandth count as equally near, so rounding never beats size.
      if (bestError < 0 || error < bestError - 1e-3 || (error <= bestError + 1e-3 && area > bestArea)) {
        best = {fx, fy};
        bestError = error;
        bestArea = area;
      }
    }
  }
  return best;
}

Rect IntegerPlace(int w, int h, Size page) {
  if (page.w <= 0 || page.h <= 0 || page.w > w || page.h > h) return Letterbox(w, h);
  const Size f = IntegerFactors({w, h}, page);
  Rect r;
  r.w = f.w * page.w;
  r.h = f.h * page.h;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

Start RestoredWindow(Size saved, std::optional<Point> place, std::span<const Rect> displays) {
  constexpr int kGripW = 64, kGripH = 16;
  Start s{saved, std::nullopt};
  const Rect* on = displays.empty() ? nullptr : &displays[0];
  if (place) {
    const Rect strip{place->x, place->y, saved.w, kGripH};
    for (const Rect& d : displays) {
      const int w = std::min(strip.x + strip.w, d.x + d.w) - std::max(strip.x, d.x);
      const int h = std::min(strip.y + strip.h, d.y + d.h) - std::max(strip.y, d.y);
      // The strip is just kGripH tall, so its full height must be on the display; a window
      // narrower than kGripW needs its whole width there.
      if (w >= std::min(kGripW, saved.w) && h >= kGripH) {
        s.place = place;
        on = &d;
        break;
      }
    }
  }
  if (on != nullptr && on->w > 0 && on->h > 0) {
    s.size.w = std::min(s.size.w, on->w);
    s.size.h = std::min(s.size.h, on->h);
  }
  return s;
}

void SharpTaps(int src, int dst, std::span<Tap> taps) {
  if (src <= 0 || dst <= 0) return;
  // Rounded up: 200 to 500 gives k = 3 and big = 600. Output 0 then lies inside source 0, while
  // output 2 lands at p = 2.5 and mixes sources 0 and 1 half and half.
  const int k = std::max(1, (dst + src - 1) / src);  // whole blow-up factor
  const int big = src * k;
  for (int i = 0; i < dst && i < int(taps.size()); ++i) {
    // Centre of output pixel i in blown-up pixels, then bilinear between blown-up centres.
    const double p = (i + 0.5) * big / dst - 0.5;
    int j0 = int(std::floor(p));
    double f = p - j0;
    if (j0 < 0) j0 = 0, f = 0;
    if (j0 >= big - 1) j0 = big - 1, f = 0;
    Tap t;
    t.a = uint16_t(j0 / k);
    t.b = uint16_t(std::min(j0 + 1, big - 1) / k);
    t.w = uint16_t(std::lround(f * 256));
    if (t.a == t.b || t.w == 0) t.b = t.a, t.w = 0;
    // A fraction just under 1 can round to 256, which is b alone.
    if (t.w == 256) t.a = t.b, t.w = 0;
    taps[i] = t;
  }
}

void MotionScaler::Configure(Size view, Size screen) {
  fx_ = view.w > 0 ? double(screen.w) / view.w : 1.0;
  fy_ = view.h > 0 ? double(screen.h) / view.h : 1.0;
  Reset();
}

// At a factor of 1/3, a move of -7 returns -2 and keeps -0.333 for the next call. The 1e-9 nudge
// makes a sum that rounding left just short of a whole pixel count as whole.
void MotionScaler::Move(int winDx, int winDy, int& dx, int& dy) {
  restX_ += winDx * fx_;
  restY_ += winDy * fy_;
  // Towards zero, so that the kept rest has the motion's sign and left and right are alike.
  dx = int(std::trunc(restX_ + (restX_ > 0 ? 1e-9 : -1e-9)));
  dy = int(std::trunc(restY_ + (restY_ > 0 ? 1e-9 : -1e-9)));
  restX_ -= dx;
  restY_ -= dy;
}

}  // namespace kal::view
