// The machine menu drawn over the window's picture: a panel in the middle of the framebuffer in the
// machine's own 8x8 font at a whole magnification, the chosen row lit, the volume as a bar. It is
// drawn into the host's pixels after the page scaler, never into the PC's page, so the page, the
// script's shots and the recordings know nothing of it. Plain C++: the window and the browser tab
// hand it their pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/machine_menu.h"
#include "host/view.h"

namespace kal {

struct MenuLayout {
  view::Rect panel;  // everything the menu covers
  int scale = 1;     // framebuffer pixels per font pixel
  int textX = 0;     // where the rows' text starts
  int rowsY = 0;     // the top of row 0
  int rowH = 0;      // one row's height
  int rows = 0;
  int barX = 0, barW = 0;  // the volume bar's place across
  // The row under a framebuffer point, or -1.
  int RowAt(int x, int y) const;
  // Where x falls across the bar, 0..1, or -1 off it.
  double OnBar(int x) const;
  // The character of a row's text under x, from 0, or -1 left of the text.
  int ColumnAt(int x) const;
};

MenuLayout LayOutMenu(const MachineMenu& menu, int fbW, int fbH);

// Draws the open menu into pixels (fbW x fbH 32-bit pixels, pitchBytes a row) in the two colours
// given, over what is there; returns the rectangle it wrote.
view::Rect DrawMenu(const MachineMenu& menu, const MenuLayout& layout, uint32_t* pixels, int pitchBytes,
                    uint32_t foreground, uint32_t background);

// A one-line note over the picture (the Esc guard's), framed, at the bottom in the middle, at the
// menu's magnification; returns the rectangle it wrote (empty for an empty text). Like the menu,
// it is the host's: never in the PC's page, the screenshots or the recordings.
view::Rect NoteRect(std::string_view text, int fbW, int fbH);
view::Rect DrawNote(std::string_view text, uint32_t* pixels, int pitchBytes, int fbW, int fbH,
                    uint32_t foreground, uint32_t background);

// The width the text of a row takes, for the bar's place: characters times the glyph's width.
inline constexpr int kMenuColumns = 44;

}  // namespace kal
