// Display set-up: Hercules in its own mode, every other adapter in CGA 640x200, the title word while
// the data loads, and the 400x200 play field centred at the top as the origin of all drawing.
#include "gfx/display.h"

namespace kal {

void InitDisplay(Game& g) {
  Surface& s = g.gfx;
  // Registration, detection and opening are not checked: the game draws on whatever opened.
  s.RegisterDriver(kDriverHercules);
  s.RegisterDriver(kDriverCga);
  int kind = 0;
  int mode = 0;
  s.DetectAdapter(kind, mode);
  if (kind != kAdapterHercules) {
    kind = kAdapterCga;
    mode = kCgaHighMode;
  }
  s.OpenGraphics(kind, mode);
  s.SetDrawPage(0);
  s.SetShownPage(0);
  s.ClearScreen();
  s.SetPaletteEntry(1, 31);
  // Still in whole-screen coordinates: the 64-pixel word centred on the screen.
  s.DrawText(s.ScreenMaxX() / 2 - 32, 100, "KALDREON");
  s.SetViewport((s.ScreenMaxX() - 400) / 2, 0, (s.ScreenMaxX() + 400) / 2, 199, false);
  // The empty pattern: from here on a filled box erases (numbers, the banner).
  s.SetFill(0, 1);
}

void CentreText(Game& g, uint16_t y, std::string_view text) {
  // Unsigned 16-bit difference as the original had: a text wider than the field lands far right.
  const uint16_t x = static_cast<uint16_t>(400 - g.gfx.TextWidth(text)) / 2;
  g.gfx.DrawText(x, y, text);
}

}  // namespace kal
