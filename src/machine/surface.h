// The two-colour graphics library: CGA 640x200 (one page) and Hercules 720x348 (pages 0 and 1),
// a viewport without clipping, lines, boxes, discs, images and the built-in 8x8 font.
// One software implementation shared by both machine backends; a backend only shows ShownPage().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kal {

// Adapter kinds and modes as the graphics library numbers them.
inline constexpr int kAdapterCga = 1;
inline constexpr int kCgaHighMode = 4;  // 640x200, two colours
inline constexpr int kAdapterHercules = 7;
inline constexpr int kHerculesMode = 0;  // 720x348

// Driver numbers for RegisterDriver (the drivers are built in; registering them changes nothing).
inline constexpr int kDriverCga = 1;
inline constexpr int kDriverHercules = 7;

inline constexpr int kCopyMode = 0;
inline constexpr int kXorMode = 1;

class Surface {
 public:
  // The machine decides which adapter DetectAdapter finds.
  explicit Surface(bool herculesPresent = false);

  // --- the library's operations, as the game calls them ---
  int RegisterDriver(int driver);
  void DetectAdapter(int& kind, int& mode) const;
  void OpenGraphics(int kind, int mode);
  void CloseGraphics();
  int ScreenMaxX() const;
  int ScreenMaxY() const;
  void SetViewport(int x1, int y1, int x2, int y2, bool clip);
  void ClearScreen();
  void ClearViewport();
  void SetDrawPage(int page);
  void SetShownPage(int page);
  void SetColour(int colour);
  void SetFill(int pattern, int colour);
  void PlotPixel(int x, int y, int colour);
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawRectangle(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  void MoveBy(int dx, int dy);
  void LineBy(int dx, int dy);
  void FillRectangle(int x1, int y1, int x2, int y2);
  void FillSector(int x, int y, int startAngle, int endAngle, int radius);
  uint32_t ImageBytes(int x1, int y1, int x2, int y2) const;
  // buffer must hold at least ImageBytes of the same rectangle.
  void GrabImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) const;
  void DrawImage(int x, int y, std::span<const uint8_t> image, int mode);
  void SetTextSize(int size);
  void DrawText(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;
  void SetPaletteEntry(int entry, int value);

  // --- state, for backends and tests ---
  bool IsOpen() const;
  int Width() const;   // 640 or 720 once opened (0 before the first OpenGraphics)
  int Height() const;  // 200 or 348 once opened (0 before the first OpenGraphics)
  int Colour() const;
  int FillPattern() const;
  int FillColour() const;
  int TextSize() const;
  int PointX() const;  // current point, viewport coordinates
  int PointY() const;
  int ViewportX() const;  // screen position of viewport (0, 0)
  int ViewportY() const;
  int DrawPage() const;
  int ShownPage() const;
  // Pixel of a page in screen coordinates, 0 or 1; 0 outside the screen.
  int PagePixel(int page, int x, int y) const;
  // The shown page, one byte per pixel (0 or 1), Width() * Height() bytes, row by row.
  std::span<const uint8_t> ShownPixels() const;
  // Grows whenever anything on the shown page may have changed; a backend presents when it moved.
  uint64_t ChangeCount() const;

 private:
  struct Impl;
  // Fixed storage: both pages of the largest screen, allocated once at construction.
  std::vector<uint8_t> pages_[2];
  bool herculesPresent_;
  bool open_ = false;
  int width_ = 0, height_ = 0, pageCount_ = 1;
  int vx1_ = 0, vy1_ = 0, vx2_ = 0, vy2_ = 0;
  int colour_ = 1, fillPattern_ = 1, fillColour_ = 1, textSize_ = 1;
  bool clip_ = false;
  int cx1_ = 0, cy1_ = 0, cx2_ = -1, cy2_ = -1;  // where drawing lands, screen coordinates
  int px_ = 0, py_ = 0;
  int drawPage_ = 0, shownPage_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace kal
