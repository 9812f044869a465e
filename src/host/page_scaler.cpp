#include "host/page_scaler.h"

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
      const int v = (b * (256 - level) + w * level + 128) >> 8;
      px = (px & ~(0xFFu << shift)) | (uint32_t(v) << shift);
    }
    lut_[level] = px;
  }
  fresh_ = true;
}

void PageScaler::Configure(int srcW, int srcH, int fbW, int fbH, ScaleMode mode) {
  const bool sameScreen = srcW == srcW_ && srcH == srcH_;
  srcW_ = srcW, srcH_ = srcH, fbW_ = fbW, fbH_ = fbH;
  // Sharp taps for a whole multiple are nearest-neighbour blocks: integer scaling needs nothing
  // but its own picture size.
  view_ = mode == ScaleMode::Integer ? view::IntegerPlace(fbW, fbH, {srcW, srcH}) : view::Letterbox(fbW, fbH);
  xs_.assign(std::size_t(std::max(view_.w, 0)), {});
  ys_.assign(std::size_t(std::max(view_.h, 0)), {});
  view::SharpTaps(srcW, view_.w, xs_);
  view::SharpTaps(srcH, view_.h, ys_);
  xk_ = srcW > 0 && view_.w % srcW == 0 ? view_.w / srcW : 0;
  xpack_.resize(xs_.size());
  for (std::size_t i = 0; i < xs_.size(); ++i) xpack_[i] = xs_[i].a | uint32_t(xs_[i].w) << 16;
  colFirst_.assign(std::size_t(std::max(srcW, 0)), view_.w);
  colLast_.assign(std::size_t(std::max(srcW, 0)), -1);
  for (int ox = 0; ox < view_.w; ++ox) {
    for (int sx : {int(xs_[ox].a), int(xs_[ox].b)}) {
      colFirst_[sx] = std::min(colFirst_[sx], ox);
      colLast_[sx] = std::max(colLast_[sx], ox);
    }
  }
  if (!sameScreen) last_.assign(std::size_t(srcW) * srcH, 0);
  dirty_.assign(std::size_t(std::max(srcH, 0)) * kWords, 0);
  rowDirty_.assign(std::size_t(std::max(srcH, 0)), 0);
  rowbuf_.assign(std::size_t(std::max(view_.w, 1)), 0);
  fresh_ = true;
}

void PageScaler::AssumeBlack() {
  std::fill(last_.begin(), last_.end(), uint8_t{0});
  fresh_ = false;
}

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
    row[ox] = lut[(top * (256 - wy) + bottom * wy + 128) >> 8];
  }
}

int PageScaler::GroupEnd(int top) const {
  const view::Tap ty = ys_[top];
  int end = top + 1;
  while (end < view_.h && ys_[end].a == ty.a && ys_[end].b == ty.b && ys_[end].w == ty.w) ++end;
  return end;
}

int PageScaler::Runs(view::Tap ty, Run* runs) const {
  if (!rowDirty_[ty.a] && (ty.w == 0 || !rowDirty_[ty.b])) return 0;
  int runCount = 0;
  const uint64_t* ma = &dirty_[std::size_t(ty.a) * kWords];
  const uint64_t* mb = &dirty_[std::size_t(ty.b) * kWords];
  for (int k = 0; k < kWords; ++k) {
    // A blended row shows both source rows: a change in either redraws it.
    for (uint64_t rest = ma[k] | (ty.w != 0 ? mb[k] : 0); rest != 0;) {
      const int t = std::countr_zero(rest);
      const int u = t + std::countr_one(rest >> t) - 1;
      rest &= u + 1 >= 64 ? 0 : ~uint64_t(0) << (u + 1);
      const int first = k * 64 + t, last = k * 64 + u;
      const int x0 = colFirst_[first * kTile], x1 = colLast_[std::min(last * kTile + kTile, srcW_) - 1];
      if (runCount > 0 && x0 <= runs[runCount - 1].x1 + 1) {
        runs[runCount - 1].x1 = x1;
      } else {
        runs[runCount++] = {x0, x1};
      }
    }
  }
  return runCount;
}

view::Rect PageScaler::Damage::Bounds() const {
  if (count == 0) return {};
  int x0 = rects[0].x, y0 = rects[0].y, x1 = x0 + rects[0].w, y1 = y0 + rects[0].h;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, rects[i].x), y0 = std::min(y0, rects[i].y);
    x1 = std::max(x1, rects[i].x + rects[i].w), y1 = std::max(y1, rects[i].y + rects[i].h);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

uint32_t* FbRow(uint32_t* pixels, int pitchBytes, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitchBytes);
}

}  // namespace

// Which tiles of each source row changed: each row's mask and whether any of it did, the page
// taken over into the last picture. Returns whether anything is to be drawn.
// The page may be the last picture itself (a repaint).
bool PageScaler::TakeChanges(std::span<const uint8_t> page, bool full) {
  const int tiles = std::min((srcW_ + kTile - 1) / kTile, 64 * kWords);
  const int tracked = std::min(srcW_, tiles * kTile);
  bool any = false;
  for (int y = 0; y < srcH_; ++y) {
    const uint8_t* now = page.data() + std::size_t(y) * srcW_;
    uint8_t* was = last_.data() + std::size_t(y) * srcW_;
    uint64_t* mask = &dirty_[std::size_t(y) * kWords];
    for (int k = 0; k < kWords; ++k) mask[k] = 0;
    rowDirty_[std::size_t(y)] = 0;
    if (full) {
      if (now != was) std::memcpy(was, now, std::size_t(srcW_));
      if (!MarkLit(now, mask, tracked)) continue;
    } else if (std::memcmp(now, was, std::size_t(srcW_)) != 0) {
      TakeRow(now, was, mask, tracked);
    } else {
      continue;
    }
    rowDirty_[std::size_t(y)] = 1;
    any = true;
  }
  return any;
}

// One source row that differs: only what differs is taken over, its tiles marked.
void PageScaler::TakeRow(const uint8_t* now, uint8_t* was, uint64_t* mask, int tracked) const {
  // Eight pixels (two tiles) to a word.
  int x = 0;
  for (; x + 2 * kTile <= tracked; x += 2 * kTile) {
    uint64_t a, b;
    std::memcpy(&a, now + x, 8);
    std::memcpy(&b, was + x, 8);
    const uint64_t d = a ^ b;
    if (d == 0) continue;
    std::memcpy(was + x, &a, 8);
    uint64_t first = uint32_t(d), second = d >> 32;  // the word's first four pixels, then the rest
    if constexpr (std::endian::native == std::endian::big) std::swap(first, second);
    const int t = x / kTile;
    mask[t / 64] |= uint64_t(first != 0) << (t % 64);
    mask[(t + 1) / 64] |= uint64_t(second != 0) << ((t + 1) % 64);
  }
  for (; x < tracked; x += kTile) {
    const std::size_t n = std::size_t(std::min(kTile, tracked - x));
    if (std::memcmp(now + x, was + x, n) == 0) continue;
    std::memcpy(was + x, now + x, n);
    mask[x / kTile / 64] |= uint64_t(1) << (x / kTile % 64);
  }
  if (tracked < srcW_) std::memcpy(was + tracked, now + tracked, std::size_t(srcW_ - tracked));
}

// A row of a whole picture: its lit tiles are marked, as changes from a dark row; false when
// the row is dark.
bool PageScaler::MarkLit(const uint8_t* now, uint64_t* mask, int tracked) {
  bool any = false;
  for (int x = 0; x < tracked; x += kTile) {
    const int n = std::min(kTile, tracked - x);
    bool lit = false;
    for (int i = 0; i < n; ++i) lit |= now[x + i] != 0;
    if (!lit) continue;
    mask[x / kTile / 64] |= uint64_t(1) << (x / kTile % 64);
    any = true;
  }
  return any;
}

void PageScaler::PaintBlack(uint32_t* pixels, int pitchBytes) const {
  for (int y = 0; y < fbH_; ++y) {
    uint32_t* row = FbRow(pixels, pitchBytes, y);
    std::fill(row, row + fbW_, lut_[0]);
  }
}

// The window's pixels have gone cold while we slept between frames, and the changed rows lie a
// page apart each: ask for all of them first, so that the waits overlap instead of coming one
// after the other in the copies.
void PageScaler::PrefetchChanged(uint32_t* pixels, int pitchBytes) const {
  Run runs[kMaxRuns];
  for (int top = 0; top < view_.h;) {
    const int end = GroupEnd(top);
    const int runCount = Runs(ys_[top], runs);
    for (int y = top; y < end && runCount > 0; ++y) {
      const uint32_t* row = FbRow(pixels, pitchBytes, view_.y + y) + view_.x;
      for (int r = 0; r < runCount; ++r) {
        __builtin_prefetch(row + runs[r].x0, 1);
        __builtin_prefetch(row + runs[r].x1, 1);
      }
    }
    top = end;
  }
}

// A group's changed runs drawn once and copied to each of its rows.
void PageScaler::DrawGroup(int top, int end, const Run* runs, int runCount, uint32_t* pixels,
                           int pitchBytes) {
  for (int r = 0; r < runCount; ++r) DrawRow(top, runs[r].x0, runs[r].x1, rowbuf_.data());
  for (int y = top; y < end && runCount > 0; ++y) {
    uint32_t* row = FbRow(pixels, pitchBytes, view_.y + y) + view_.x;
    for (int r = 0; r < runCount; ++r)
      std::memcpy(row + runs[r].x0, rowbuf_.data() + runs[r].x0,
                  std::size_t(runs[r].x1 - runs[r].x0 + 1) * 4);
  }
}

// Changed places close to each other, across or down, go into one rectangle; the groups come
// from the top down.
struct PageScaler::Boxes {
  struct Box {
    int x0, x1, y0, y1;  // picture pixels, inclusive
  };
  static constexpr int kNearX = 64;  // window pixels between changes that one box still spans
  static constexpr int kNearY = 24;
  Box boxes[Damage::kMax];
  int boxCount = 0;
  int open[Damage::kMax], openCount = 0;  // the boxes ending close above the group

  // The runs of the group of output rows top .. end - 1.
  void Add(const Run* runs, int runCount, int top, int end) {
    for (int r = 0; r < runCount;) {
      Box span{runs[r].x0, runs[r].x1, top, end - 1};
      for (++r; r < runCount && runs[r].x0 <= span.x1 + kNearX; ++r) span.x1 = runs[r].x1;
      Into(span);
    }
  }

  void Into(const Box& span) {
    int into = -1;
    for (int i = 0; i < openCount && into < 0; ++i) {
      const Box& b = boxes[open[i]];
      if (span.x0 <= b.x1 + kNearX && b.x0 <= span.x1 + kNearX) into = open[i];
    }
    if (into < 0 && boxCount < Damage::kMax) {
      into = boxCount;
      boxes[boxCount++] = span;
      open[openCount++] = into;
      return;
    }
    if (into < 0) into = Damage::kMax - 1;  // out of boxes: the last takes in the rest
    Box& b = boxes[into];
    b = {std::min(b.x0, span.x0), std::max(b.x1, span.x1), std::min(b.y0, span.y0), span.y1};
    if (std::find(open, open + openCount, into) == open + openCount) open[openCount++] = into;
  }

  // The next group starts at output row top: boxes that end too far above it are closed.
  void Below(int top) {
    int keep = 0;
    for (int i = 0; i < openCount; ++i)
      if (boxes[open[i]].y1 + kNearY >= top) open[keep++] = open[i];
    openCount = keep;
  }

  Damage In(view::Rect view) const {
    Damage out;
    out.count = boxCount;
    for (int i = 0; i < boxCount; ++i) {
      const Box& b = boxes[i];
      out.rects[i] = {view.x + b.x0, view.y + b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1};
    }
    return out;
  }
};

PageScaler::Damage PageScaler::Draw(std::span<const uint8_t> page, uint32_t* pixels, int pitchBytes,
                                    bool full) {
  if (srcW_ <= 0 || srcH_ <= 0 || view_.w <= 0 || page.size() < last_.size()) return {};
  full = full || fresh_;
  fresh_ = false;
  // A whole picture is black where the page is dark, and most of a page is: the window is painted
  // black in one sweep and only the lit tiles are scaled into it, as if they had changed from an
  // all-dark page. The first picture costs little more than a frame's changes that way.
  if (full) PaintBlack(pixels, pitchBytes);
  if (!TakeChanges(page, full) && !full) return {};
  if (!full) PrefetchChanged(pixels, pitchBytes);
  // Output rows come in groups sampling the same source rows alike.
  Run runs[kMaxRuns];
  Boxes boxes;
  for (int top = 0; top < view_.h;) {
    const int end = GroupEnd(top);
    const int runCount = Runs(ys_[top], runs);
    DrawGroup(top, end, runs, runCount, pixels, pitchBytes);
    if (!full) boxes.Add(runs, runCount, top, end);
    top = end;
    boxes.Below(top);
  }
  if (!full) return boxes.In(view_);
  Damage out;
  out.count = 1;
  out.rects[0] = {0, 0, fbW_, fbH_};
  return out;
}

}  // namespace kal
