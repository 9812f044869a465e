// Draws the shown page (one byte per pixel, 0 or 1) into a 32-bit framebuffer at 4:3 with sharp
// scaling, letterboxed. It remembers the last picture it drew and redraws only the window pixels
// whose source tiles (4 pixels of a row) changed, so a frame in which a few stars and sprites
// move costs little.
// Plain C++ (no SDL): the windowed machine hands it the window's pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sdl/view.h"

namespace kal {

class PageScaler {
 public:
  // colours: the framebuffer's encoding of black and of the foreground colour.
  void SetColours(uint32_t black, uint32_t white, int rShift, int gShift, int bShift);
  // A screen of srcW x srcH into a framebuffer of fbW x fbH. The next Draw paints everything.
  // Allocates; called when the window or the screen mode changes, never per frame.
  void Configure(int srcW, int srcH, int fbW, int fbH);
  bool Configured(int srcW, int srcH, int fbW, int fbH) const {
    return srcW == srcW_ && srcH == srcH_ && fbW == fbW_ && fbH == fbH_;
  }
  view::Rect Picture() const { return view_; }

  // Brings the framebuffer up to date with page (srcW * srcH bytes); full repaints everything,
  // bars included. Returns the framebuffer rectangle written (w == 0: nothing changed).
  view::Rect Draw(std::span<const uint8_t> page, uint32_t* pixels, int pitchBytes, bool full);
  // The last picture drawn (what the window shows), for repainting after an expose.
  std::span<const uint8_t> Last() const { return last_; }

 private:
  void DrawRow(int oy, int x0, int x1, uint32_t* __restrict row) const;

  int srcW_ = 0, srcH_ = 0, fbW_ = 0, fbH_ = 0;
  view::Rect view_;
  std::vector<view::Tap> xs_, ys_;
  int xk_ = 0;                           // the across factor when it is whole (1280 for 640), else 0
  std::vector<uint32_t> xpack_;          // xs_ packed for the inner loop: a | w << 16 (b is a + 1 when w > 0)
  std::vector<int> colFirst_, colLast_;  // output columns that sample each source column
  std::vector<uint8_t> last_;
  // Changed source pixels: a bit per tile of kTile columns, kWords words per source row.
  static constexpr int kTile = 4;
  static constexpr int kWords = 3;  // 192 tiles: 768 columns
  std::vector<uint64_t> dirty_;
  std::vector<uint32_t> rowbuf_;  // one output row, drawn once and copied to every row alike
  uint32_t lut_[257] = {};
  bool fresh_ = true;  // configured since the last Draw
};

}  // namespace kal
