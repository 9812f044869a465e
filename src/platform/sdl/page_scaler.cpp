#include "platform/sdl/page_scaler.h"

#include <algorithm>
#include <cstring>

namespace kal {

void PageScaler::SetColours(uint32_t black, uint32_t white, int rShift, int gShift, int bShift) {
  // Blended seam pixels get greys between the two; the other channels of the encoding (alpha)
  // are taken from black.
  for (int level = 0; level <= 256; ++level) {
    uint32_t px = black;
    for (int shift : {rShift, gShift, bShift}) {
      const int b = int((black >> shift) & 0xFF), w = int((white >> shift) & 0xFF);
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
  colFirst_.assign(std::size_t(std::max(srcW, 0)), view_.w);
  colLast_.assign(std::size_t(std::max(srcW, 0)), -1);
  for (int ox = 0; ox < view_.w; ++ox) {
    for (int sx : {int(xs_[ox].a), int(xs_[ox].b)}) {
      colFirst_[sx] = std::min(colFirst_[sx], ox);
      colLast_[sx] = std::max(colLast_[sx], ox);
    }
  }
  if (!sameScreen) last_.assign(std::size_t(srcW) * srcH, 0);
  rowMin_.assign(std::size_t(std::max(srcH, 0)), -1);
  rowMax_.assign(std::size_t(std::max(srcH, 0)), -1);
  fresh_ = true;
}

void PageScaler::DrawRow(int oy, int x0, int x1, uint32_t* row) const {
  const view::Tap ty = ys_[oy];
  const uint8_t* pa = last_.data() + std::size_t(ty.a) * srcW_;
  const uint8_t* pb = last_.data() + std::size_t(ty.b) * srcW_;
  if (ty.w == 0) {
    for (int ox = x0; ox <= x1; ++ox) {
      const view::Tap t = xs_[ox];
      row[ox] = lut_[(pa[t.a] & 1) * (256 - t.w) + (pa[t.b] & 1) * t.w];
    }
    return;
  }
  for (int ox = x0; ox <= x1; ++ox) {
    const view::Tap t = xs_[ox];
    const int top = (pa[t.a] & 1) * (256 - t.w) + (pa[t.b] & 1) * t.w;
    const int bottom = (pb[t.a] & 1) * (256 - t.w) + (pb[t.b] & 1) * t.w;
    row[ox] = lut_[(top * (256 - ty.w) + bottom * ty.w + 128) >> 8];
  }
}

view::Rect PageScaler::Draw(std::span<const uint8_t> page, uint32_t* pixels, int pitchBytes, bool full) {
  if (srcW_ <= 0 || srcH_ <= 0 || view_.w <= 0 || page.size() < last_.size()) return {};
  full = full || fresh_;
  fresh_ = false;
  auto fbRow = [&](int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitchBytes);
  };

  // Which source pixels changed, row by row, and take them over.
  bool any = full;
  for (int y = 0; y < srcH_; ++y) {
    const uint8_t* now = page.data() + std::size_t(y) * srcW_;
    uint8_t* was = last_.data() + std::size_t(y) * srcW_;
    if (full) {
      rowMin_[y] = 0, rowMax_[y] = srcW_ - 1;
    } else if (std::memcmp(now, was, std::size_t(srcW_)) == 0) {
      rowMin_[y] = rowMax_[y] = -1;
      continue;
    } else {
      int a = 0, b = srcW_ - 1;
      while (now[a] == was[a]) ++a;
      while (now[b] == was[b]) --b;
      rowMin_[y] = a, rowMax_[y] = b;
      any = true;
    }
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
  for (int oy = 0; oy < view_.h; ++oy) {
    const view::Tap ty = ys_[oy];
    int s0 = rowMin_[ty.a], s1 = rowMax_[ty.a];
    if (ty.w != 0 && rowMin_[ty.b] >= 0) {
      s0 = s0 < 0 ? rowMin_[ty.b] : std::min(s0, rowMin_[ty.b]);
      s1 = std::max(s1, rowMax_[ty.b]);
    }
    if (s0 < 0) continue;
    const int x0 = colFirst_[s0], x1 = colLast_[s1];
    if (x0 > x1) continue;
    DrawRow(oy, x0, x1, fbRow(view_.y + oy) + view_.x);
    minX = std::min(minX, x0), maxX = std::max(maxX, x1);
    minY = std::min(minY, oy), maxY = oy;
  }
  if (full) return {0, 0, fbW_, fbH_};
  if (maxX < 0) return {};
  return {view_.x + minX, view_.y + minY, maxX - minX + 1, maxY - minY + 1};
}

}  // namespace kal
