// The two-colour graphics library in software. Each page holds one byte per pixel (0 or 1), which
// keeps image copies and the present path to plain byte loops. Coordinates are widened to 64 bits
// before the viewport offset is added and every pixel is tested against the screen, so no value a
// caller passes can reach outside the pages.
#include "machine/surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "machine/font.h"

namespace kal {

namespace {

__extension__ typedef __int128 Wide;  // exact line and disc arithmetic for any int coordinates

constexpr int kMaxWidth = 720;
constexpr int kMaxHeight = 348;
constexpr int kImageHeader = 4;  // width and height, 16-bit little-endian, then one byte a pixel
constexpr int64_t kMaxImageSide = 65535;

int64_t Abs64(int64_t v) {
  return v < 0 ? -v : v;
}

uint8_t Ink(int colour) {
  return colour != 0 ? 1 : 0;
}

constexpr bool kLittle = std::endian::native == std::endian::little;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void Store8(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

// A glyph row (leftmost pixel in the top bit) as eight page bytes of 0 or 1, in memory order.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned k = 0; k < 8; ++k)
      if (b & (0x80u >> k)) t[b] |= uint64_t{1} << (kLittle ? 8 * k : 8 * (7 - k));
  return t;
}();

// Four bits with every bit doubled: one half of a glyph row at text size 2.
constexpr std::array<uint8_t, 16> kDoubled = [] {
  std::array<uint8_t, 16> t{};
  for (unsigned n = 0; n < 16; ++n)
    for (unsigned k = 0; k < 4; ++k)
      if (n & (8u >> k)) t[n] |= static_cast<uint8_t>(0xC0u >> (2 * k));
  return t;
}();

// Sets (ink 1) or clears (ink 0) the page bytes under mask m.
void Ink8(uint8_t* p, uint64_t m, uint8_t v) {
  Store8(p, v ? (Load8(p) | m) : (Load8(p) & ~m));
}

// The raster operations of DrawImage on one row, eight pixels at a time.
template <typename Op>
void RowOp(uint8_t* d, const uint8_t* s, std::size_t n, Op op) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) Store8(d + i, op(Load8(d + i), Load8(s + i)));
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(op(d[i], s[i]));
}

}  // namespace

struct Surface::Impl {
  static uint8_t* Page(Surface& s) { return s.pages_[s.drawPage_].data(); }

  // Something may have changed on the draw page: the backend should look again if it is shown.
  static void Touch(Surface& s) {
    if (s.drawPage_ == s.shownPage_) ++s.changes_;
  }

  static bool Inside(const Surface& s, int64_t x, int64_t y) {
    return x >= s.cx1_ && x <= s.cx2_ && y >= s.cy1_ && y <= s.cy2_;
  }

  static void Plot(Surface& s, int64_t x, int64_t y, uint8_t v) {
    if (Inside(s, x, y)) Page(s)[y * s.width_ + x] = v;
  }

  // One row from xa to xb (screen coordinates, either order), clipped.
  static void Span(Surface& s, int64_t y, int64_t xa, int64_t xb, uint8_t v) {
    if (xa > xb) std::swap(xa, xb);
    if (y < s.cy1_ || y > s.cy2_) return;
    xa = std::max<int64_t>(xa, s.cx1_);
    xb = std::min<int64_t>(xb, s.cx2_);
    if (xa > xb) return;
    std::memset(Page(s) + y * s.width_ + xa, v, static_cast<std::size_t>(xb - xa + 1));
  }

  static void Box(Surface& s, int64_t xa, int64_t ya, int64_t xb, int64_t yb, uint8_t v) {
    if (ya > yb) std::swap(ya, yb);
    ya = std::max<int64_t>(ya, s.cy1_);
    yb = std::min<int64_t>(yb, s.cy2_);
    for (int64_t y = ya; y <= yb; ++y) Span(s, y, xa, xb, v);
  }

  // Bresenham's line, end points included. The pixel of step i along the major axis is the minor
  // offset i * minor / major rounded half up, counted from the end with the smaller major
  // coordinate, so a line drawn either way round sets the same pixels. Only the steps that can
  // land on the screen are walked, so even a line from one end of the int range to the other
  // costs no more than a screen's width.
  static void Line(Surface& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t v) {
    const int64_t adx = Abs64(x2 - x1);
    const int64_t ady = Abs64(y2 - y1);
    if (ady == 0) return Span(s, y1, x1, x2, v);
    const bool xMajor = adx >= ady;
    // Walk along "a" (major) and offset along "b" (minor).
    int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    int64_t a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
    if (a1 > a2) {
      std::swap(a1, a2);
      std::swap(b1, b2);
    }
    const int64_t major = a2 - a1;
    const int64_t minor = Abs64(b2 - b1);
    const int64_t step = b2 >= b1 ? 1 : -1;
    const int64_t lo = xMajor ? s.cx1_ : s.cy1_;
    const int64_t hi = xMajor ? s.cx2_ : s.cy2_;
    const int64_t i0 = std::max<int64_t>(0, lo - a1);
    const int64_t i1 = std::min<int64_t>(major, hi - a1);
    if (i0 > i1) return;
    const int64_t den = 2 * major;
    int64_t off = 0, rem = 0;
    // Every line that starts on the screen or near it fits 64 bits, and a frame draws nothing
    // else: the wide division is only for lines that come from far outside.
    constexpr int64_t kNarrow = int64_t{1} << 29;
    if (i0 < kNarrow && minor < kNarrow) {
      const int64_t num = 2 * i0 * minor + major;
      off = num / den;
      rem = num % den;
    } else {
      const Wide num = Wide(2) * i0 * minor + major;
      off = static_cast<int64_t>(num / den);
      rem = static_cast<int64_t>(num % den);
    }
    for (int64_t i = i0; i <= i1; ++i) {
      const int64_t a = a1 + i, b = b1 + step * off;
      if (xMajor)
        Plot(s, a, b, v);
      else
        Plot(s, b, a, v);
      rem += 2 * minor;
      if (rem >= den) {
        rem -= den;
        ++off;
      }
    }
  }

  // Half-width of row j of an ellipse with half-axes r and ry, measured to pixel edges (r + 1/2,
  // ry + 1/2) so the disc spans exactly 2r + 1 columns and 2ry + 1 rows without pointed ends.
  static int64_t HalfWidth(int64_t r, int64_t ry, int64_t j) {
    if (j > ry) return -1;
    if (r <= (int64_t{1} << 13)) {  // every disc on the screen: exact in 64 bits
      const int64_t a = (2 * r + 1) * (2 * r + 1), b = (2 * ry + 1) * (2 * ry + 1);
      const int64_t limit = a * (b - 4 * j * j);
      int64_t w = static_cast<int64_t>(
          (static_cast<double>(r) + 0.5) *
          std::sqrt(std::max(0.0, 1.0 - static_cast<double>(4 * j * j) / static_cast<double>(b))));
      w = std::clamp<int64_t>(w, 0, r);
      while (w < r && 4 * (w + 1) * (w + 1) * b <= limit) ++w;
      while (w > 0 && 4 * w * w * b > limit) --w;
      return w;
    }
    const long double t = (2.0L * j) / (2.0L * ry + 1.0L);
    const auto w = static_cast<int64_t>(std::floor((r + 0.5L) * std::sqrt(std::max(0.0L, 1.0L - t * t))));
    return std::clamp<int64_t>(w, 0, r);
  }

  // Whether the pixel (dx, dy) from the centre lies within the sector from `from` to `sweep`
  // degrees further on, angles counted anticlockwise from the right on the round (unsquashed) disc.
  static bool InSector(int64_t dx, int64_t dy, int64_t r, int64_t ry, double from, double sweep) {
    if (dx == 0 && dy == 0) return true;
    const double ux = static_cast<double>(dx);
    const double uy = ry > 0 ? -static_cast<double>(dy) * static_cast<double>(r) / static_cast<double>(ry)
                             : -static_cast<double>(dy);
    double a = std::atan2(uy, ux) * 180.0 / std::numbers::pi - from;
    while (a < 0) a += 360.0;
    while (a >= 360.0) a -= 360.0;
    return a <= sweep;
  }

  static void Sector(Surface& s, int64_t cx, int64_t cy, int startAngle, int endAngle, int64_t r) {
    const int64_t ratio = s.pageCount_ == 2 ? 7500 : 4167;  // Hercules pixels are less tall
    const int64_t ry = r * ratio / 10000;
    const uint8_t edge = Ink(s.colour_);
    const uint8_t fill = s.fillPattern_ == 0 ? 0 : Ink(s.fillColour_);
    // A sweep of a whole turn or more is the disc every caller draws; anything else is cut from it.
    const bool full = int64_t{endAngle} - startAngle >= 360;
    const double from = static_cast<double>(((startAngle % 360) + 360) % 360);
    const double sweep = static_cast<double>(((((endAngle - startAngle) % 360) + 360) % 360));
    const int64_t top = std::max<int64_t>(cy - ry, s.cy1_);
    const int64_t bottom = std::min<int64_t>(cy + ry, s.cy2_);
    int64_t memoJ[2] = {-1, -1}, memoW[2] = {0, 0};
    auto width = [&](int64_t j) {
      for (int k = 0; k < 2; ++k)
        if (memoJ[k] == j) return memoW[k];
      // Replace the entry farthest from j (an empty one first): the neighbour row stays.
      auto distance = [&](int k) { return memoJ[k] < 0 ? INT64_MAX : Abs64(memoJ[k] - j); };
      const int k = distance(0) >= distance(1) ? 0 : 1;
      memoJ[k] = j;
      memoW[k] = HalfWidth(r, ry, j);
      return memoW[k];
    };
    for (int64_t y = top; y <= bottom; ++y) {
      const int64_t j = Abs64(y - cy);
      // Rows come top to bottom, so one of the two half-widths is the previous row's.
      const int64_t w = width(j);
      const int64_t rim = std::min(w, width(j + 1) + 1);  // first outline column
      if (full) {
        Span(s, y, cx - rim + 1, cx + rim - 1, fill);
        Span(s, y, cx + rim, cx + w, edge);
        Span(s, y, cx - w, cx - rim, edge);
        continue;
      }
      const int64_t xa = std::max<int64_t>(cx - w, s.cx1_), xb = std::min<int64_t>(cx + w, s.cx2_);
      for (int64_t x = xa; x <= xb; ++x) {
        const int64_t dx = x - cx;
        if (!InSector(dx, y - cy, r, ry, from, sweep)) continue;
        Plot(s, x, y, Abs64(dx) >= rim ? edge : fill);
      }
    }
    if (!full) {  // the two radii close the slice
      for (double deg : {from, from + sweep}) {
        const double rad = deg * std::numbers::pi / 180.0;
        const auto ex = cx + static_cast<int64_t>(std::lround(std::cos(rad) * static_cast<double>(r)));
        const auto ey = cy - static_cast<int64_t>(std::lround(std::sin(rad) * static_cast<double>(ry)));
        Line(s, cx, cy, ex, ey, edge);
      }
    }
  }

  static void DrawGlyph(Surface& s, int64_t x, int64_t y, const Glyph& g, int size, uint8_t v) {
    uint8_t* page = Page(s);
    const int64_t cell = int64_t{kGlyphSize} * size;
    const bool whole = x >= s.cx1_ && y >= s.cy1_ && x + cell - 1 <= s.cx2_ && y + cell - 1 <= s.cy2_;
    if (whole && size <= 2) {  // the usual case: whole rows of eight page bytes at once
      for (int row = 0; row < kGlyphSize; ++row) {
        const unsigned bits = g[row];
        if (bits == 0) continue;
        uint8_t* p = page + (y + int64_t{row} * size) * s.width_ + x;
        if (size == 1) {
          Ink8(p, kSpread[bits], v);
          continue;
        }
        const uint64_t left = kSpread[kDoubled[bits >> 4]], right = kSpread[kDoubled[bits & 15]];
        for (int twice = 0; twice < 2; ++twice, p += s.width_) {
          Ink8(p, left, v);
          Ink8(p + 8, right, v);
        }
      }
      return;
    }
    for (int row = 0; row < kGlyphSize; ++row) {
      const unsigned bits = g[row];
      if (bits == 0) continue;
      for (int col = 0; col < kGlyphSize; ++col) {
        if ((bits & (0x80u >> col)) == 0) continue;
        const int64_t px = x + int64_t{col} * size, py = y + int64_t{row} * size;
        for (int dy = 0; dy < size; ++dy)
          for (int dx = 0; dx < size; ++dx) Plot(s, px + dx, py + dy, v);
      }
    }
  }

  struct ImageSize {
    int64_t w, h;
  };

  static ImageSize SizeOf(int x1, int y1, int x2, int y2) {
    // Larger rectangles than the header can describe are cut to its limit.
    return {std::min(Abs64(int64_t{x2} - x1) + 1, kMaxImageSide),
            std::min(Abs64(int64_t{y2} - y1) + 1, kMaxImageSide)};
  }
};

Surface::Surface(bool herculesPresent) : herculesPresent_(herculesPresent) {
  for (auto& page : pages_) page.assign(static_cast<std::size_t>(kMaxWidth) * kMaxHeight, 0);
}

int Surface::RegisterDriver(int driver) {
  // Both drivers are built in; anything else is refused the way the library refuses a bad driver.
  return driver == kDriverCga || driver == kDriverHercules ? driver : -4;
}

void Surface::DetectAdapter(int& kind, int& mode) const {
  if (herculesPresent_) {
    kind = kAdapterHercules;
    mode = kHerculesMode;
  } else {
    kind = kAdapterCga;
    mode = kCgaHighMode;
  }
}

void Surface::OpenGraphics(int kind, int /*mode*/) {
  // Kind 7 opens the Hercules mode, every other kind the CGA two-colour mode: the machine can show
  // either, so a request is never refused.
  const bool hercules = kind == kAdapterHercules;
  width_ = hercules ? 720 : 640;
  height_ = hercules ? 348 : 200;
  pageCount_ = hercules ? 2 : 1;
  for (auto& page : pages_) std::fill(page.begin(), page.end(), uint8_t{0});
  open_ = true;
  drawPage_ = shownPage_ = 0;
  colour_ = 1;
  fillPattern_ = 1;
  fillColour_ = 1;
  textSize_ = 1;
  SetViewport(0, 0, width_ - 1, height_ - 1, true);
  ++changes_;
}

void Surface::CloseGraphics() {
  // Back to the text screen: nothing of the pictures stays to be shown.
  open_ = false;
  for (auto& page : pages_) std::fill(page.begin(), page.end(), uint8_t{0});
  cx1_ = cy1_ = 0;
  cx2_ = cy2_ = -1;
  drawPage_ = shownPage_ = 0;
  ++changes_;
}

int Surface::ScreenMaxX() const {
  return width_ - 1;
}
int Surface::ScreenMaxY() const {
  return height_ - 1;
}

void Surface::SetViewport(int x1, int y1, int x2, int y2, bool clip) {
  if (!open_) return;
  vx1_ = x1;
  vy1_ = y1;
  vx2_ = x2;
  vy2_ = y2;
  clip_ = clip;
  cx1_ = 0;
  cy1_ = 0;
  cx2_ = width_ - 1;
  cy2_ = height_ - 1;
  if (clip) {
    cx1_ = std::max(cx1_, x1);
    cy1_ = std::max(cy1_, y1);
    cx2_ = std::min(cx2_, x2);
    cy2_ = std::min(cy2_, y2);
  }
  px_ = py_ = 0;  // as the library does, the new viewport's origin becomes the current point
}

void Surface::ClearScreen() {
  if (!open_) return;
  std::memset(Impl::Page(*this), 0, static_cast<std::size_t>(width_) * height_);
  px_ = py_ = 0;  // the library sends the current point home with the screen
  Impl::Touch(*this);
}

void Surface::ClearViewport() {
  if (!open_) return;
  const int x1 = std::max(0, vx1_), y1 = std::max(0, vy1_);
  const int x2 = std::min(width_ - 1, vx2_), y2 = std::min(height_ - 1, vy2_);
  for (int y = y1; y <= y2 && x1 <= x2; ++y)
    std::memset(Impl::Page(*this) + y * width_ + x1, 0, static_cast<std::size_t>(x2 - x1 + 1));
  px_ = py_ = 0;
  Impl::Touch(*this);
}

void Surface::SetDrawPage(int page) {
  if (open_ && page >= 0 && page < pageCount_) drawPage_ = page;
}

void Surface::SetShownPage(int page) {
  if (!open_ || page < 0 || page >= pageCount_ || page == shownPage_) return;
  shownPage_ = page;
  ++changes_;
}

void Surface::SetColour(int colour) {
  colour_ = colour;
}

void Surface::SetFill(int pattern, int colour) {
  // Pattern 0 is the empty fill and 1 the solid one; the hatched patterns are not needed here, so
  // every other number fills solid.
  fillPattern_ = pattern;
  fillColour_ = colour;
}

void Surface::PlotPixel(int x, int y, int colour) {
  if (!open_) return;
  Impl::Plot(*this, int64_t{vx1_} + x, int64_t{vy1_} + y, Ink(colour));
  Impl::Touch(*this);
}

void Surface::DrawLine(int x1, int y1, int x2, int y2) {
  if (!open_) return;
  Impl::Line(*this, int64_t{vx1_} + x1, int64_t{vy1_} + y1, int64_t{vx1_} + x2, int64_t{vy1_} + y2,
             Ink(colour_));
  Impl::Touch(*this);
}

void Surface::DrawRectangle(int x1, int y1, int x2, int y2) {
  if (!open_) return;
  const int64_t xa = int64_t{vx1_} + std::min(x1, x2), xb = int64_t{vx1_} + std::max(x1, x2);
  const int64_t ya = int64_t{vy1_} + std::min(y1, y2), yb = int64_t{vy1_} + std::max(y1, y2);
  const uint8_t v = Ink(colour_);
  Impl::Span(*this, ya, xa, xb, v);
  Impl::Span(*this, yb, xa, xb, v);
  Impl::Line(*this, xa, ya, xa, yb, v);
  Impl::Line(*this, xb, ya, xb, yb, v);
  Impl::Touch(*this);
}

void Surface::MoveTo(int x, int y) {
  px_ = x;
  py_ = y;
}

void Surface::MoveBy(int dx, int dy) {
  // The point wraps like the library's 16-bit one would rather than overflowing.
  px_ = static_cast<int>(static_cast<uint32_t>(px_) + static_cast<uint32_t>(dx));
  py_ = static_cast<int>(static_cast<uint32_t>(py_) + static_cast<uint32_t>(dy));
}

void Surface::LineBy(int dx, int dy) {
  const int x = px_, y = py_;
  MoveBy(dx, dy);
  if (!open_) return;
  Impl::Line(*this, int64_t{vx1_} + x, int64_t{vy1_} + y, int64_t{vx1_} + x + dx, int64_t{vy1_} + y + dy,
             Ink(colour_));
  Impl::Touch(*this);
}

void Surface::FillRectangle(int x1, int y1, int x2, int y2) {
  if (!open_) return;
  Impl::Box(*this, int64_t{vx1_} + x1, int64_t{vy1_} + y1, int64_t{vx1_} + x2, int64_t{vy1_} + y2,
            fillPattern_ == 0 ? 0 : Ink(fillColour_));
  Impl::Touch(*this);
}

void Surface::FillSector(int x, int y, int startAngle, int endAngle, int radius) {
  if (!open_ || radius < 0) return;
  Impl::Sector(*this, int64_t{vx1_} + x, int64_t{vy1_} + y, startAngle, endAngle, radius);
  Impl::Touch(*this);
}

uint32_t Surface::ImageBytes(int x1, int y1, int x2, int y2) const {
  const auto [w, h] = Impl::SizeOf(x1, y1, x2, y2);
  return static_cast<uint32_t>(kImageHeader + w * h);
}

void Surface::GrabImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) const {
  const auto [w, h] = Impl::SizeOf(x1, y1, x2, y2);
  if (buffer.size() < static_cast<std::size_t>(kImageHeader + w * h)) return;  // too small: no write
  buffer[0] = static_cast<uint8_t>(w & 0xFF);
  buffer[1] = static_cast<uint8_t>(w >> 8);
  buffer[2] = static_cast<uint8_t>(h & 0xFF);
  buffer[3] = static_cast<uint8_t>(h >> 8);
  uint8_t* out = buffer.data() + kImageHeader;
  std::memset(out, 0, static_cast<std::size_t>(w * h));  // off-screen parts grab as colour 0
  if (!open_) return;
  const int64_t left = int64_t{vx1_} + std::min(x1, x2), topY = int64_t{vy1_} + std::min(y1, y2);
  const int64_t xa = std::max<int64_t>(left, 0), xb = std::min<int64_t>(left + w - 1, width_ - 1);
  const int64_t ya = std::max<int64_t>(topY, 0), yb = std::min<int64_t>(topY + h - 1, height_ - 1);
  if (xa > xb) return;
  const uint8_t* page = pages_[drawPage_].data();
  for (int64_t y = ya; y <= yb; ++y)
    std::memcpy(out + (y - topY) * w + (xa - left), page + y * width_ + xa,
                static_cast<std::size_t>(xb - xa + 1));
}

void Surface::DrawImage(int x, int y, std::span<const uint8_t> image, int mode) {
  if (!open_ || image.size() < kImageHeader) return;
  const int64_t w = image[0] | (image[1] << 8), h = image[2] | (image[3] << 8);
  if (image.size() < static_cast<std::size_t>(kImageHeader + w * h)) return;  // not one of ours
  const uint8_t* src = image.data() + kImageHeader;
  const int64_t left = int64_t{vx1_} + x, topY = int64_t{vy1_} + y;
  const int64_t xa = std::max<int64_t>(left, cx1_), xb = std::min<int64_t>(left + w - 1, cx2_);
  const int64_t ya = std::max<int64_t>(topY, cy1_), yb = std::min<int64_t>(topY + h - 1, cy2_);
  if (xa <= xb && ya <= yb) {
    const auto n = static_cast<std::size_t>(xb - xa + 1);
    uint8_t* page = Impl::Page(*this);
    for (int64_t row = ya; row <= yb; ++row) {
      uint8_t* d = page + row * width_ + xa;
      const uint8_t* s = src + (row - topY) * w + (xa - left);
      // Modes as the library numbers them: 0 copy, 1 XOR, 2 OR, 3 AND, 4 copy inverted.
      switch (mode) {
        case kXorMode:
          RowOp(d, s, n, [](uint64_t a, uint64_t b) { return a ^ b; });
          break;
        case 2:
          RowOp(d, s, n, [](uint64_t a, uint64_t b) { return a | b; });
          break;
        case 3:
          RowOp(d, s, n, [](uint64_t a, uint64_t b) { return a & b; });
          break;
        case 4:  // each byte 0 or 1, so flipping bit 0 of every byte inverts eight pixels
          RowOp(d, s, n, [](uint64_t, uint64_t b) { return b ^ 0x0101010101010101u; });
          break;
        default:
          std::memcpy(d, s, n);
          break;
      }
    }
  }
  Impl::Touch(*this);
}

void Surface::SetTextSize(int size) {
  // The library magnifies from 1 to 10 times; the game uses 1 and 2.
  textSize_ = std::clamp(size, 1, 10);
}

void Surface::DrawText(int x, int y, std::string_view text) {
  if (!open_) return;
  const int64_t advance = int64_t{kGlyphSize} * textSize_;
  int64_t gx = int64_t{vx1_} + x;
  const int64_t gy = int64_t{vy1_} + y;
  const uint8_t v = Ink(colour_);
  if (gy <= cy2_ && gy + advance > cy1_) {
    for (char c : text) {
      if (gx > cx2_) break;  // the rest lies further right still
      if (gx + advance > cx1_)
        Impl::DrawGlyph(*this, gx, gy, GlyphOf(static_cast<unsigned char>(c)), textSize_, v);
      gx += advance;
    }
  }
  Impl::Touch(*this);
}

int Surface::TextWidth(std::string_view text) const {
  return static_cast<int>(static_cast<int64_t>(text.size()) * kGlyphSize * textSize_);
}

void Surface::SetPaletteEntry(int /*entry*/, int /*value*/) {
  // Both adapters have a fixed foreground colour: the call is accepted and changes nothing.
}

bool Surface::IsOpen() const {
  return open_;
}
int Surface::Width() const {
  return width_;
}
int Surface::Height() const {
  return height_;
}
int Surface::Colour() const {
  return colour_;
}
int Surface::FillPattern() const {
  return fillPattern_;
}
int Surface::FillColour() const {
  return fillColour_;
}
int Surface::TextSize() const {
  return textSize_;
}
int Surface::PointX() const {
  return px_;
}
int Surface::PointY() const {
  return py_;
}
int Surface::ViewportX() const {
  return vx1_;
}
int Surface::ViewportY() const {
  return vy1_;
}
int Surface::DrawPage() const {
  return drawPage_;
}
int Surface::ShownPage() const {
  return shownPage_;
}

int Surface::PagePixel(int page, int x, int y) const {
  if (page < 0 || page >= pageCount_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pages_[page][static_cast<std::size_t>(y) * width_ + x];
}

std::span<const uint8_t> Surface::ShownPixels() const {
  return {pages_[shownPage_].data(), static_cast<std::size_t>(width_) * height_};
}

uint64_t Surface::ChangeCount() const {
  return changes_;
}

}  // namespace kal
