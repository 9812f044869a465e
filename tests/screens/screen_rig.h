// A game on a fresh headless machine, set up the way start-up leaves it for the screens: the game's
// keyboard handler, the display and its play field, the sound tick and the mouse. The sprites are
// drawn from a known pattern so that a test can tell which tile stands where. Pages can be
// recorded at every timer tick, to look at a screen while it waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"
#include "state/game.h"
#include "support/temp_dir.h"

namespace kal::test {

// Pixel (x, y) of test sprite n (1..30): a pattern that differs from tile to tile.
inline int SpritePixel(int n, int x, int y) {
  return ((x * 7 + y * 3 + n * 5) % 11) < 6 ? 1 : 0;
}

// One picture of the shown page, in screen pixels, and where the field's origin lies on it.
struct Page {
  int width = 0, height = 0, vx = 0, vy = 0;
  uint64_t timeUs = 0;
  std::vector<uint8_t> pixels;

  // Field coordinates; 0 off the screen.
  int At(int x, int y) const {
    const int sx = vx + x, sy = vy + y;
    if (sx < 0 || sy < 0 || sx >= width || sy >= height) return 0;
    return pixels[static_cast<std::size_t>(sy * width + sx)];
  }
  friend bool operator==(const Page& a, const Page& b) { return a.pixels == b.pixels; }
};

inline Page TakePage(const MachineHost& m, Surface& s) {
  Page p;
  p.width = s.Width();
  p.height = s.Height();
  p.vx = s.ViewportX();
  p.vy = s.ViewportY();
  p.timeUs = m.NowUs();
  const auto px = s.ShownPixels();
  p.pixels.assign(px.begin(), px.end());
  return p;
}

// The cells of `text` at field (x, y) hold exactly the font's glyphs: strokes set, the rest clear.
inline ::testing::AssertionResult ShowsText(const Page& page, int x, int y, std::string_view text,
                                            int size = 1) {
  Surface ref;
  ref.OpenGraphics(kAdapterCga, kCgaHighMode);
  ref.ClearScreen();
  ref.SetColour(1);
  ref.SetTextSize(size);
  ref.DrawText(0, 0, text);
  const int cell = 8 * size;
  for (int j = 0; j < cell; ++j) {
    for (int i = 0; i < cell * static_cast<int>(text.size()); ++i) {
      if (page.At(x + i, y + j) != ref.PagePixel(0, i, j)) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" at (" << x << ", " << y << ") differs at character " << i / cell;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether the glyph of c, with its whole cell, stands anywhere on the page.
inline bool GlyphAnywhere(const Page& page, char c) {
  Surface ref;
  ref.OpenGraphics(kAdapterCga, kCgaHighMode);
  ref.ClearScreen();
  ref.SetColour(1);
  ref.DrawText(0, 0, std::string_view(&c, 1));
  for (int sy = 0; sy + 8 <= page.height; ++sy) {
    for (int sx = 0; sx + 8 <= page.width; ++sx) {
      bool same = true;
      for (int j = 0; j < 8 && same; ++j) {
        for (int i = 0; i < 8 && same; ++i) {
          same =
              page.pixels[static_cast<std::size_t>((sy + j) * page.width + sx + i)] == ref.PagePixel(0, i, j);
        }
      }
      if (same) return true;
    }
  }
  return false;
}

// Rows y1..y2 of the play field (x 0..400) hold nothing.
inline bool RowBlank(const Page& page, int y1, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = 0; x <= 400; ++x)
      if (page.At(x, y)) return false;
  return true;
}

struct ScreenRig {
  explicit ScreenRig(uint32_t seed = 1, bool hercules = false)
      : m(Options(dir, seed, hercules, out, err)), g(m) {}

  static MachineOptions Options(const TempDir& dir, uint32_t seed, bool hercules, std::ostream& out,
                                std::ostream& err) {
    MachineOptions o;
    o.dataDir = dir.path();
    o.hercules = hercules;
    o.seed = seed;
    o.out = &out;
    o.err = &err;
    return o;
  }

  // What start-up has done by the time the first screen runs.
  void Start() {
    InstallKeyboardHandler(g);
    InitDisplay(g);
    InstallSoundTimer(g);
    InitMouse(g);
    MakeSprites();
    g.gfx.ClearScreen();
  }

  void MakeSprites() {
    Surface& s = g.gfx;
    for (int n = 1; n <= 30; ++n) {
      s.ClearViewport();
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) s.PlotPixel(x, y, SpritePixel(n, x, y));
      g.sprites.images[n].resize(s.ImageBytes(0, 0, 29, 29));
      s.GrabImage(0, 0, 29, 29, g.sprites.images[n]);
    }
    s.ClearViewport();
    g.sprites.images[0].resize(s.ImageBytes(0, 0, 37, 39));
    s.GrabImage(0, 0, 37, 39, g.sprites.images[0]);
  }

  // The test's own timer-tick handler: records the page, then lets the sound sequencer run.
  void RecordPages() { m.SetVector(kTickVector, Handler{&ScreenRig::OnTick, this}); }
  static void OnTick(void* self) {
    auto& rig = *static_cast<ScreenRig*>(self);
    rig.pages.push_back(TakePage(rig.m, rig.g.gfx));
    SoundTick(&rig.g);
  }
  // The last page recorded before machine time `ms`.
  const Page& PageBefore(uint64_t ms) const {
    const Page* last = nullptr;
    for (const Page& p : pages)
      if (p.timeUs < ms * 1000) last = &p;
    if (!last) ADD_FAILURE() << "no page recorded before " << ms << " ms";
    return last ? *last : pages.front();
  }

  Page Now() const { return TakePage(m, const_cast<Surface&>(g.gfx)); }

  // Runs a screen that ends the program; returns the exit code.
  template <typename F>
  int RunToStop(F&& screen) {
    try {
      screen();
    } catch (const ProgramStop& stop) {
      return stop.code;
    }
    ADD_FAILURE() << "the screen returned instead of ending the program";
    return -1;
  }

  TempDir dir;
  std::ostringstream out, err;
  HeadlessMachine m;
  Game g;
  std::vector<Page> pages;
};

}  // namespace kal::test
