/*
 * Places the menu panel and a separate one-line note in the framebuffer and paints them.
 * LayOutMenu turns the framebuffer's size and the menu's row count into pixel positions, which
 * DrawMenu paints from and RowAt, OnBar and ColumnAt read backwards for the pointer. Clicks
 * therefore match the picture only while both use the same layout, made again when the row count
 * or the framebuffer changes. All painting ends in Fill, which does the clipping.
 */
#include "host/menu_overlay.h"

#include <algorithm>
#include <cstring>

#include "machine/font.h"

namespace kal {

namespace {

constexpr int kLines = MachineMenu::kMaxRows + 4;  // the title and a gap, the rows, a gap and the note
constexpr int kLineH = 12;                         // a glyph and its leading, in font pixels
constexpr int kMargin = 8;                         // inside the panel's frame, in font pixels
constexpr int kBarCells = 10;
constexpr int kBarColumn = 20;  // the bar starts after this many characters of its row

// The framebuffer, every write kept inside clip (the panel, which lies inside the framebuffer).
struct Canvas {
  uint32_t* pixels;
  int pitchBytes;
  view::Rect clip;
};

void Fill(const Canvas& c, view::Rect r, uint32_t colour) {
  const int x0 = std::max(r.x, c.clip.x), x1 = std::min(r.x + r.w, c.clip.x + c.clip.w);
  const int y0 = std::max(r.y, c.clip.y), y1 = std::min(r.y + r.h, c.clip.y + c.clip.h);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(c.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * c.pitchBytes);
    // A rectangle wholly outside the clip leaves x1 at or below x0, and std::fill must not get a
    // reversed range.
    if (x1 > x0) std::fill(row + x0, row + x1, colour);
  }
}

void Frame(const Canvas& c, view::Rect r, int t, uint32_t colour) {
  Fill(c, {r.x, r.y, r.w, t}, colour);
  Fill(c, {r.x, r.y + r.h - t, r.w, t}, colour);
  Fill(c, {r.x, r.y, t, r.h}, colour);
  Fill(c, {r.x + r.w - t, r.y, t, r.h}, colour);
}

// Text in the font at scale s from (x, y), up to right.
void Letters(const Canvas& c, int x, int y, int s, int right, std::string_view text, uint32_t colour) {
  for (const char ch : text) {
    // Stops before a glyph that would cross the right edge, so no character is cut in half there.
    if (x + kGlyphSize * s > right) return;
    // The cast keeps characters above 127 from becoming negative where char is signed.
    const Glyph& g = GlyphOf(static_cast<unsigned char>(ch));
    for (int gy = 0; gy < kGlyphSize; ++gy)
      for (int gx = 0; gx < kGlyphSize; ++gx)
        if ((g[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0)
          Fill(c, {x + gx * s, y + gy * s, s, s}, colour);
    x += kGlyphSize * s;
  }
}

}  // namespace

int MenuLayout::ColumnAt(int x) const {
  const int glyph = kGlyphSize * scale;
  // Left of the text is ruled out before dividing, since division rounds toward zero and would put
  // the pixels just left of it in column 0. There is no upper limit, so the column can lie past
  // the end of the row's text.
  return x < textX || glyph <= 0 ? -1 : (x - textX) / glyph;
}

int MenuLayout::RowAt(int x, int y) const {
  if (x < panel.x || x >= panel.x + panel.w || y < rowsY || rowH <= 0) return -1;
  const int row = (y - rowsY) / rowH;
  return row < rows ? row : -1;
}

double MenuLayout::OnBar(int x) const {
  if (barW <= 0 || x < barX || x >= barX + barW) return -1;
  // The added 1 lets the last pixel give exactly 1: on a bar 240 wide the result runs from 1/240
  // to 1.
  return static_cast<double>(x - barX + 1) / barW;
}

MenuLayout LayOutMenu(const MachineMenu& menu, int fbW, int fbH) {
  MenuLayout l;
  const int wide = kMenuColumns * kGlyphSize + 2 * kMargin, tall = kLines * kLineH + 2 * kMargin;
  // The largest whole scale at which the full panel fits, with room for kMaxRows rows whatever the
  // page. With 8-pixel glyphs it is 368 by 256 font pixels, so a 1280 by 800 framebuffer gives
  // min(3, 3) = 3. A smaller framebuffer still gets 1, and the panel is then cut to its size.
  l.scale = std::max(1, std::min(fbW / wide, fbH / tall));
  const int s = l.scale;
  const int w = std::min(fbW, wide * s), h = std::min(fbH, tall * s);
  l.panel = {(fbW - w) / 2, (fbH - h) / 2, w, h};
  l.textX = l.panel.x + kMargin * s;
  l.rowH = kLineH * s;
  // Two lines down, past the title and the gap under it.
  l.rowsY = l.panel.y + kMargin * s + 2 * l.rowH;
  l.rows = menu.RowCount();
  l.barX = l.textX + kBarColumn * kGlyphSize * s;
  l.barW = kBarCells * kGlyphSize * s;
  return l;
}

view::Rect DrawMenu(const MachineMenu& menu, const MenuLayout& l, uint32_t* pixels, int pitchBytes,
                    uint32_t foreground, uint32_t background) {
  const Canvas c{pixels, pitchBytes, l.panel};
  const int s = l.scale;
  const int right = l.panel.x + l.panel.w - kMargin * s / 2;
  Fill(c, l.panel, background);
  Frame(c, l.panel, s, foreground);
  const int lead = (kLineH - kGlyphSize) / 2 * s;  // the glyph in the middle of its line
  Letters(c, l.textX, l.panel.y + kMargin * s + lead, s, right, menu.Title(), foreground);
  for (int i = 0; i < menu.RowCount(); ++i) {
    const MachineMenu::Row& row = menu.RowAt(i);
    const int y = l.rowsY + i * l.rowH;
    uint32_t ink = foreground;
    if (i == menu.Selected()) {
      // The lit strip starts two font pixels left of the text and ends at the same right edge that
      // limits the text.
      Fill(c, {l.textX - 2 * s, y, l.panel.x + l.panel.w - l.textX - 2 * s, l.rowH}, foreground);
      ink = background;
    }
    Letters(c, l.textX, y + lead, s, right, std::string_view(row.text.data()), ink);
    if (row.bar >= 0) {
      const int cell = kGlyphSize * s;
      for (int cellNo = 0; cellNo < kBarCells; ++cellNo) {
        // One font pixel less than a glyph, which leaves a gap between neighbouring cells.
        const view::Rect box{l.barX + cellNo * cell, y + lead, cell - s, kGlyphSize * s};
        if (cellNo < row.bar) {
          Fill(c, box, ink);
        } else {
          Frame(c, box, s, ink);
        }
      }
    }
  }
  const int noteY = l.rowsY + (menu.RowCount() + 1) * l.rowH + lead;
  // With all 16 rows the note falls on the last of the kLines lines; in a panel cut short it is
  // left out unless its full height fits.
  if (noteY + kGlyphSize * s <= l.panel.y + l.panel.h)
    Letters(c, l.textX, noteY, s, right, menu.Note(), foreground);
  return l.panel;
}

view::Rect NoteRect(std::string_view text, int fbW, int fbH) {
  if (text.empty() || fbW <= 0 || fbH <= 0) return {};
  const int wide = kMenuColumns * kGlyphSize + 2 * kMargin, tall = kLines * kLineH + 2 * kMargin;
  const int s = std::max(1, std::min(fbW / wide, fbH / tall));
  const int w = std::min(fbW, (static_cast<int>(text.size()) * kGlyphSize + kMargin) * s);
  const int h = std::min(fbH, kLineH * s);
  // The gap below shrinks when the framebuffer is low, so the top does not go negative.
  return {(fbW - w) / 2, fbH - h - std::min(fbH - h, kMargin * s), w, h};
}

view::Rect DrawNote(std::string_view text, uint32_t* pixels, int pitchBytes, int fbW, int fbH,
                    uint32_t foreground, uint32_t background) {
  const view::Rect r = NoteRect(text, fbW, fbH);
  if (r.w <= 0 || r.h <= 0) return r;
  const Canvas c{pixels, pitchBytes, r};
  // Gets NoteRect's scale back from the height, 12 font pixels a line; a framebuffer lower than
  // one line would give 0, hence the floor of 1.
  const int s = std::max(1, r.h / kLineH);
  Fill(c, r, background);
  Frame(c, r, s, foreground);
  Letters(c, r.x + kMargin * s / 2, r.y + (kLineH - kGlyphSize) / 2 * s, s, r.x + r.w, text, foreground);
  return r;
}

}  // namespace kal
