/*
 * Scales a two-colour page, one byte per pixel, into a letterboxed 32-bit framebuffer and redraws
 * only what differs from the page before. Configure turns the sizes into sampling taps and
 * SetColours builds the table from blend level to pixel; both must run before Draw can show a
 * picture, and both make its next pass a full one. Draw takes changed rows over into last_ and
 * marks their tiles in dirty_, then DrawRow blends from last_ into rowbuf_, which is copied to the
 * window rows.
 */
#include "platform/sdl/page_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kal {

void PageScaler::SetColours(uint32_t black, uint32_t white, int rShift, int gShift, int bShift) {
  // Blended seam pixels get greys between the two; the other channels of the encoding (alpha)
  // are taken from black.
  for (int level = 0; level <= 256; ++level) {
    uint32_t px = black;
    for (int shift : {rShift, gShift, bShift}) {
      const int b = int((black >> shift) & 0xFF), w = int((white >> shift) & 0xFF);
      // Rounded blend that hits both ends exactly: level 0 gives b, 256 gives w, and 128 between 0
      // and 255 gives 32768 >> 8 = 128.
      const int v = (b * (256 - level) + w * level + 128) >> 8;
      px = (px & ~(0xFFu << shift)) | (uint32_t(v) << shift);
    }
    lut_[level] = px;
  }
  fresh_ = true;
}

void PageScaler::Configure(int srcW, int srcH, int fbW, int fbH) {
  const bool sameScreen = srcW == srcW_ && srcH == srcH_;
  srcW_ = srcW, srcH_ = srcH, fbW_ = fbW, fbH_ = fbH;
  view_ = view::Letterbox(fbW, fbH);
  xs_.assign(std::size_t(std::max(view_.w, 0)), {});
  ys_.assign(std::size_t(std::max(view_.h, 0)), {});
  view::SharpTaps(srcW, view_.w, xs_);
  view::SharpTaps(srcH, view_.h, ys_);
  // 1280 window columns for 640 source columns give 2; a remainder gives 0, which sends DrawRow
  // down the blending paths.
  xk_ = srcW > 0 && view_.w % srcW == 0 ? view_.w / srcW : 0;
  xpack_.resize(xs_.size());
  // Column a sits in the low 16 bits, the weight above it. Tap b is not stored: DrawRow takes a +
  // 1 whenever the weight is not 0, so the taps must keep to that.
  for (std::size_t i = 0; i < xs_.size(); ++i) xpack_[i] = xs_[i].a | uint32_t(xs_[i].w) << 16;
  colFirst_.assign(std::size_t(std::max(srcW, 0)), view_.w);
  colLast_.assign(std::size_t(std::max(srcW, 0)), -1);
  for (int ox = 0; ox < view_.w; ++ox) {
    // A seam pixel counts for both source columns it samples, so a change in either one redraws
    // it.
    for (int sx : {int(xs_[ox].a), int(xs_[ox].b)}) {
      colFirst_[sx] = std::min(colFirst_[sx], ox);
      colLast_[sx] = std::max(colLast_[sx], ox);
    }
  }
  if (!sameScreen) last_.assign(std::size_t(srcW) * srcH, 0);
  dirty_.assign(std::size_t(std::max(srcH, 0)) * kWords, 0);
  rowbuf_.assign(std::size_t(std::max(view_.w, 1)), 0);
  fresh_ = true;
}

// Columns x0 to x1 are inclusive and relative to the view. Masking page bytes with 1 keeps each
// level within 0..256, the range of lut_.
void PageScaler::DrawRow(int oy, int x0, int x1, uint32_t* __restrict row) const {
  const view::Tap ty = ys_[oy];
  const uint8_t* __restrict pa = last_.data() + std::size_t(ty.a) * srcW_;
  const uint8_t* __restrict pb = last_.data() + std::size_t(ty.b) * srcW_;
  const uint32_t* __restrict taps = xpack_.data();
  const uint32_t* __restrict lut = lut_;
  const int wy = ty.w;
  if (xk_ > 0) {
    // A whole factor across: each source pixel is xk_ equal window pixels, no seams to blend.
    const int k = xk_;
    for (int sx = x0 / k; sx <= x1 / k; ++sx) {
      const uint32_t level =
          wy == 0 ? (pa[sx] & 1u) * 256 : ((pa[sx] & 1u) * (256 - wy) + (pb[sx] & 1u) * wy);
      const uint32_t px = lut[level];
      uint32_t* out = row + sx * k;
      if (k == 2) {
        out[0] = px, out[1] = px;
      } else {
        for (int i = 0; i < k; ++i) out[i] = px;
      }
    }
    return;
  }
  if (wy == 0) {
    for (int ox = x0; ox <= x1; ++ox) {
      const uint32_t v = taps[ox], a = v & 0xFFFF, w = v >> 16;
      row[ox] = lut[(pa[a] & 1u) * (256 - w) + (pa[a + (w != 0)] & 1u) * w];
    }
    return;
  }
  for (int ox = x0; ox <= x1; ++ox) {
    const uint32_t v = taps[ox], a = v & 0xFFFF, w = v >> 16, b = a + (w != 0);
    const uint32_t top = (pa[a] & 1u) * (256 - w) + (pa[b] & 1u) * w;
    const uint32_t bottom = (pb[a] & 1u) * (256 - w) + (pb[b] & 1u) * w;
    // With only pa[a] lit, w = 128 and wy = 64, top is 128 and bottom 0, so the level is (128 *
    // 192 + 128) >> 8 = 96.
    row[ox] = lut[(top * (256 - wy) + bottom * wy + 128) >> 8];
  }
}

// Returns the framebuffer rectangle that was written, empty if none. Unless the pass is full,
// pixels must still hold the previous picture, since unchanged parts are not written.
view::Rect PageScaler::Draw(std::span<const uint8_t> page, uint32_t* pixels, int pitchBytes, bool full) {
  // Leaving here keeps fresh_ set, so the full pass still happens on a later call.
  if (srcW_ <= 0 || srcH_ <= 0 || view_.w <= 0 || page.size() < last_.size()) return {};
  full = full || fresh_;
  fresh_ = false;
  auto fbRow = [&](int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitchBytes);
  };

  // Which tiles of each source row changed; take them over.
  const int tiles = std::min((srcW_ + kTile - 1) / kTile, 64 * kWords);
  bool any = full;
  for (int y = 0; y < srcH_; ++y) {
    const uint8_t* now = page.data() + std::size_t(y) * srcW_;
    uint8_t* was = last_.data() + std::size_t(y) * srcW_;
    uint64_t* mask = &dirty_[std::size_t(y) * kWords];
    // Cleared for unchanged rows too, or the marks of the previous pass would be drawn again.
    for (int k = 0; k < kWords; ++k) mask[k] = 0;
    if (full) {
      for (int t = 0; t < tiles; ++t) mask[t / 64] |= uint64_t(1) << (t % 64);
    } else if (std::memcmp(now, was, std::size_t(srcW_)) != 0) {
      for (int t = 0; t < tiles; ++t) {
        const int x = t * kTile, n = std::min(kTile, srcW_ - x);
        bool differs;
        if (n == kTile) {  // a word at a time: both screen widths are whole tiles
          uint32_t a, b;
          std::memcpy(&a, now + x, kTile);
          std::memcpy(&b, was + x, kTile);
          differs = a != b;
        } else {
          differs = std::memcmp(now + x, was + x, std::size_t(n)) != 0;
        }
        if (differs) mask[t / 64] |= uint64_t(1) << (t % 64);
      }
      any = true;
    } else {
      continue;
    }
    // DrawRow reads last_, not page, so the row must be taken over before any drawing.
    std::memcpy(was, now, std::size_t(srcW_));
  }
  if (!any) return {};

  if (full) {  // the bars
    for (int y = 0; y < fbH_; ++y) {
      uint32_t* row = fbRow(y);
      if (y < view_.y || y >= view_.y + view_.h) {
        std::fill(row, row + fbW_, lut_[0]);
      } else {
        std::fill(row, row + view_.x, lut_[0]);
        std::fill(row + view_.x + view_.w, row + fbW_, lut_[0]);
      }
    }
  }

  int minX = view_.w, maxX = -1, minY = view_.h, maxY = -1;
  struct Run {
    int x0, x1;
  };
  Run runs[64 * kWords];
  int runCount = 0;
  view::Tap prev{0xFFFF, 0xFFFF, 0};
  for (int oy = 0; oy < view_.h; ++oy) {
    const view::Tap ty = ys_[oy];
    // Neighbouring window rows with the same tap reuse runs and rowbuf_, so an enlarged source row
    // is blended once and then only copied.
    if (ty.a != prev.a || ty.b != prev.b || ty.w != prev.w) {
      // A new sampling of the source: find the changed runs of tiles and draw them once.
      prev = ty;
      runCount = 0;
      const uint64_t* ma = &dirty_[std::size_t(ty.a) * kWords];
      const uint64_t* mb = &dirty_[std::size_t(ty.b) * kWords];
      for (int k = 0; k < kWords; ++k) {
        for (uint64_t rest = ma[k] | (ty.w != 0 ? mb[k] : 0); rest != 0;) {
          const int t = std::countr_zero(rest);
          const int u = t + std::countr_one(rest >> t) - 1;
          // Drops the run just read: 0b1001110 gives t = 1, u = 3 and leaves 0b1000000. A run
          // ending at bit 63 is handled apart because shifting by 64 is undefined.
          rest &= u + 1 >= 64 ? 0 : ~uint64_t(0) << (u + 1);
          const int first = k * 64 + t, last = k * 64 + u;
          const int x0 = colFirst_[first * kTile], x1 = colLast_[std::min(last * kTile + kTile, srcW_) - 1];
          // Runs meet when a mask word ends inside one or when two share a seam pixel; joining
          // them avoids copying pixels twice.
          if (runCount > 0 && x0 <= runs[runCount - 1].x1 + 1) {
            runs[runCount - 1].x1 = x1;
          } else {
            runs[runCount++] = {x0, x1};
          }
        }
      }
      for (int r = 0; r < runCount; ++r) DrawRow(oy, runs[r].x0, runs[r].x1, rowbuf_.data());
    }
    if (runCount == 0) continue;
    uint32_t* row = fbRow(view_.y + oy) + view_.x;
    for (int r = 0; r < runCount; ++r) {
      std::memcpy(row + runs[r].x0, rowbuf_.data() + runs[r].x0,
                  std::size_t(runs[r].x1 - runs[r].x0 + 1) * 4);
      minX = std::min(minX, runs[r].x0), maxX = std::max(maxX, runs[r].x1);
    }
    minY = std::min(minY, oy), maxY = oy;
  }
  if (full) return {0, 0, fbW_, fbH_};
  // Reached when the changed source rows are sampled by no window row.
  if (maxX < 0) return {};
  return {view_.x + minX, view_.y + minY, maxX - minX + 1, maxY - minY + 1};
}

}  // namespace kal
