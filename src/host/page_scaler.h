// Draws the shown page (one byte per pixel, 0 or 1) into a 32-bit framebuffer: at 4:3 with sharp
// scaling, letterboxed, or at whole multiples per axis (integer scaling: the same taps, each one
// a plain block, as whole factors give no seams to blend), centred on black. It remembers the last picture it
// drew and redraws only the window pixels whose source tiles (4 pixels of a row) changed, so a frame in which
// a few stars and sprites move costs little. What it wrote comes back as a few rectangles around the changed
// places, so that the window system copies those and not the box around stars spread over the whole field.
// Plain C++ (no SDL): the windowed machine hands it the window's pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/view.h"
#include "host/window_types.h"

namespace kal {

class PageScaler {
 public:
  // colours: the framebuffer's encoding of black and of the foreground colour.
  void SetColours(uint32_t black, uint32_t white, int rShift, int gShift, int bShift);
  // A screen of srcW x srcH into a framebuffer of fbW x fbH. The next Draw paints everything.
  // Allocates; called when the window or the screen mode changes, never per frame.
  void Configure(int srcW, int srcH, int fbW, int fbH, ScaleMode mode = ScaleMode::Sharp);
  view::Rect Picture() const { return view_; }

  // The framebuffer rectangles one Draw wrote (they may overlap a little); count == 0: nothing
  // changed. When the changes are scattered over more places than there are rectangles, the
  // last one grows to take in the rest.
  struct Damage {
    static constexpr int kMax = 64;
    int count = 0;
    view::Rect rects[kMax];
    view::Rect Bounds() const;  // the box around them all
  };
  // Brings the framebuffer up to date with page (srcW * srcH bytes); full repaints everything,
  // bars included (one rectangle, the whole framebuffer).
  Damage Draw(std::span<const uint8_t> page, uint32_t* pixels, int pitchBytes, bool full);
  // The last picture drawn (what the window shows), for repainting after an expose.
  std::span<const uint8_t> Last() const { return last_; }
  // The caller has painted the whole framebuffer black (and the window shows black where nothing
  // is drawn): the next Draw takes the last picture as dark and draws, and reports, only what is
  // lit, instead of the whole window.
  void AssumeBlack();

 private:
  struct Run {
    int x0, x1;  // picture columns, inclusive
  };
  struct Boxes;
  // Draw's jobs, in order: paint everything black (a full draw, from an all-dark last picture),
  // take the changes over, fetch the rows to be written ahead (a partial draw), then draw each
  // group of rows alike.
  void PaintBlack(uint32_t* pixels, int pitchBytes) const;
  bool TakeChanges(std::span<const uint8_t> page, bool full);
  void TakeRow(const uint8_t* now, uint8_t* was, uint64_t* mask, int tracked) const;
  static bool MarkLit(const uint8_t* now, uint64_t* mask, int tracked);
  void PrefetchChanged(uint32_t* pixels, int pitchBytes) const;
  void DrawGroup(int top, int end, const Run* runs, int runCount, uint32_t* pixels, int pitchBytes);
  void DrawRow(int oy, int x0, int x1, uint32_t* __restrict row) const;
  int GroupEnd(int top) const;  // the first output row below top that samples the source otherwise
  int Runs(view::Tap ty, Run* runs) const;  // the changed runs of an output row sampling ty

  int srcW_ = 0, srcH_ = 0, fbW_ = 0, fbH_ = 0;
  view::Rect view_;
  std::vector<view::Tap> xs_, ys_;
  int xk_ = 0;                           // the across factor when it is whole (1280 for 640), else 0
  std::vector<uint32_t> xpack_;          // xs_ packed for the inner loop: a | w << 16 (b is a + 1 when w > 0)
  std::vector<int> colFirst_, colLast_;  // output columns that sample each source column
  std::vector<uint8_t> last_;
  // Changed source pixels: a bit per tile of kTile columns, kWords words per source row.
  static constexpr int kTile = 4;
  static constexpr int kWords = 3;              // 192 tiles: 768 columns
  static constexpr int kMaxRuns = 32 * kWords;  // every other tile changed
  std::vector<uint64_t> dirty_;
  std::vector<uint8_t> rowDirty_;  // any tile of the source row changed
  std::vector<uint32_t> rowbuf_;   // one output row, drawn once and copied to every row alike
  uint32_t lut_[257] = {};
  bool fresh_ = true;  // configured since the last Draw
};

}  // namespace kal
