#include "host/page_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kal {
namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

struct Frame {
  int w, h;
  std::vector<uint32_t> px;
  Frame(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_ * h_), 0x12345678) {}
  uint32_t at(int x, int y) const { return px[std::size_t(y * w + x)]; }
};

struct Fixture {
  PageScaler scaler;
  std::vector<uint8_t> page;
  Frame fb;
  Fixture(int srcW, int srcH, int fbW, int fbH, ScaleMode mode = ScaleMode::Sharp)
      : page(std::size_t(srcW * srcH), 0), fb(fbW, fbH) {
    scaler.SetColours(kBlack, kWhite, 16, 8, 0);
    scaler.Configure(srcW, srcH, fbW, fbH, mode);
  }
  PageScaler::Damage Draw(bool full = false) { return scaler.Draw(page, fb.px.data(), fb.w * 4, full); }
};

}  // namespace

TEST(PageScaler, FirstDrawPaintsEverythingBarsBlackAndWholeRatiosCrisp) {
  Fixture f(4, 2, 10, 6);  // picture 8x6 at x 1, two columns of bars
  f.page = {1, 0, 1, 0, 0, 1, 0, 1};
  const PageScaler::Damage d = f.Draw();
  ASSERT_EQ(d.count, 1);
  EXPECT_EQ(d.rects[0], (view::Rect{0, 0, 10, 6}));
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(f.fb.at(0, y), kBlack);
    EXPECT_EQ(f.fb.at(9, y), kBlack);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(f.fb.at(1 + x, y), f.page[std::size_t((y / 3) * 4 + x / 2)] ? kWhite : kBlack)
          << x << "," << y;
  }
}

// A whole picture paints black in one sweep and scales only the lit tiles: a repaint from the
// last picture itself (after an expose, over whatever the window held) is the first picture again.
TEST(PageScaler, ARepaintFromTheLastPictureOverAnythingIsTheWholePictureAgain) {
  for (const ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer}) {
    Fixture f(640, 200, 1000, 700, mode);
    for (std::size_t i = 0; i < f.page.size(); i += 97) f.page[i] = 1;  // lit tiles here and there
    f.Draw();
    const std::vector<uint32_t> first = f.fb.px;
    f.fb.px.assign(f.fb.px.size(), 0x12345678);
    const PageScaler::Damage d = f.scaler.Draw(f.scaler.Last(), f.fb.px.data(), f.fb.w * 4, true);
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.rects[0], (view::Rect{0, 0, 1000, 700}));
    EXPECT_TRUE(f.fb.px == first);
    f.page.assign(f.page.size(), 0);  // a dark page, whole: black everywhere, still shown whole
    f.fb.px.assign(f.fb.px.size(), 0x12345678);
    EXPECT_EQ(f.Draw(true).count, 1);
    EXPECT_EQ(std::count(f.fb.px.begin(), f.fb.px.end(), kBlack), std::ptrdiff_t(f.fb.px.size()));
  }
}

// A window painted black beforehand: the first picture draws only its lit places, as small
// rectangles, and ends as the whole picture would.
TEST(PageScaler, OnAWindowPaintedBlackTheFirstPictureDrawsOnlyWhatIsLit) {
  for (const ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer}) {
    Fixture whole(640, 200, 1000, 700, mode);
    Fixture black(640, 200, 1000, 700, mode);
    for (Fixture* f : {&whole, &black})
      for (int x = 300; x < 340; ++x)
        f->page[std::size_t(90 * 640 + x)] = f->page[std::size_t(91 * 640 + x)] = 1;
    whole.Draw();
    black.fb.px.assign(black.fb.px.size(), kBlack);
    black.scaler.AssumeBlack();
    const PageScaler::Damage d = black.Draw();
    ASSERT_GT(d.count, 0);
    const view::Rect r = d.Bounds();
    EXPECT_LT(r.w * r.h, 1000 * 700 / 50) << "the lit line, not the window";
    EXPECT_TRUE(black.fb.px == whole.fb.px);
  }
}

TEST(PageScaler, RedrawsOnlyWhatChangedAndNothingWhenNothingDid) {
  Fixture f(640, 200, 1280, 960);
  f.Draw();
  EXPECT_EQ(f.Draw().count, 0);
  f.fb.px.assign(f.fb.px.size(), 0x12345678);  // anything the scaler writes again shows up
  f.page[std::size_t(100 * 640 + 300)] = 1;
  const view::Rect r = f.Draw().Bounds();
  // Column 300 is window columns 600-601; row 100 is rows 480-484 (plus a blended seam). What is
  // redrawn is its tile of 16 columns, 288-303: window columns 576-607.
  EXPECT_LE(r.x, 600);
  EXPECT_GE(r.x + r.w, 602);
  EXPECT_LE(r.y, 480);
  EXPECT_GE(r.y + r.h, 485);
  EXPECT_LE(r.w * r.h, 32 * 6);
  EXPECT_EQ(f.fb.at(600, 482), kWhite);
  EXPECT_EQ(f.fb.at(601, 482), kWhite);
  EXPECT_EQ(f.fb.at(602, 482), kBlack);
  EXPECT_EQ(f.fb.at(608, 482), 0x12345678u);  // not touched
  EXPECT_EQ(f.fb.at(600, 486), 0x12345678u);
  EXPECT_EQ(f.fb.at(0, 0), 0x12345678u);
  // Every window pixel inside the reported rectangle was written.
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) EXPECT_NE(f.fb.at(x, y), 0x12345678u) << x << "," << y;
}

// Stars spread over the field come back as small rectangles around each, not the box around them
// all, and every window pixel written lies in one of them however many places changed.
TEST(PageScaler, ScatteredChangesComeBackAsSmallRectanglesAroundAllThatWasWritten) {
  for (const int places : {4, 300}) {
    Fixture f(640, 200, 1280, 960);
    f.Draw();
    f.fb.px.assign(f.fb.px.size(), 0x12345678);
    for (int i = 0; i < places; ++i) f.page[std::size_t((i * 37 % 200) * 640 + i * 151 % 640)] = 1;
    const PageScaler::Damage d = f.Draw();
    ASSERT_GT(d.count, 0);
    ASSERT_LE(d.count, PageScaler::Damage::kMax);
    auto inside = [&](int x, int y) {
      for (int i = 0; i < d.count; ++i) {
        const view::Rect& r = d.rects[i];
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
      }
      return false;
    };
    int written = 0;
    for (int y = 0; y < f.fb.h; ++y)
      for (int x = 0; x < f.fb.w; ++x)
        if (f.fb.at(x, y) != 0x12345678u) {
          ++written;
          ASSERT_TRUE(inside(x, y)) << places << " places, " << x << "," << y;
        }
    EXPECT_GT(written, 0);
    if (places == 4) {
      long area = 0;
      for (int i = 0; i < d.count; ++i) area += long(d.rects[i].w) * d.rects[i].h;
      const view::Rect all = d.Bounds();
      EXPECT_EQ(d.count, 4);
      EXPECT_LT(area * 100, long(all.w) * all.h);
    }
  }
}

// Changes drawn piece by piece end as a full repaint of the same page would, and every window
// pixel is the sharp blend of its source pixels, whole factors across or not.
TEST(PageScaler, ChangesDrawTheSameAsAFullRepaintAndTheBlendIsRight) {
  struct Case {
    int srcW, srcH, fbW, fbH;
  };
  for (const Case c : {Case{640, 200, 1000, 700}, Case{640, 200, 1280, 960}, Case{720, 348, 1920, 1080}}) {
    Fixture f(c.srcW, c.srcH, c.fbW, c.fbH);
    f.Draw();
    uint32_t seed = 7;
    for (int step = 0; step < 3; ++step) {
      for (int n = 0; n < 60; ++n) {
        seed = seed * 1103515245 + 12345;
        f.page[(seed >> 8) % f.page.size()] ^= 1;
      }
      f.Draw();
      Fixture full(c.srcW, c.srcH, c.fbW, c.fbH);
      full.page = f.page;
      full.Draw();
      ASSERT_EQ(f.fb.px, full.fb.px) << c.fbW << "x" << c.fbH << " step " << step;
    }
    const view::Rect pic = f.scaler.Picture();
    std::vector<view::Tap> xs(std::size_t(pic.w)), ys(std::size_t(pic.h));
    view::SharpTaps(c.srcW, pic.w, xs);
    view::SharpTaps(c.srcH, pic.h, ys);
    auto src = [&](int x, int y) { return double(f.page[std::size_t(y * c.srcW + x)]); };
    for (int y = 0; y < pic.h; y += 7) {
      for (int x = 0; x < pic.w; ++x) {
        const view::Tap tx = xs[std::size_t(x)], ty = ys[std::size_t(y)];
        auto across = [&](int sy) { return src(tx.a, sy) * (256 - tx.w) / 256 + src(tx.b, sy) * tx.w / 256; };
        const double level = across(ty.a) * (256 - ty.w) / 256 + across(ty.b) * ty.w / 256;
        const int grey = int(f.fb.at(pic.x + x, pic.y + y) & 0xFF);
        ASSERT_NEAR(grey, level * 255, 2.0) << c.fbW << "x" << c.fbH << " at " << x << "," << y;
      }
    }
  }
}

// Integer scaling: every window pixel of the picture is its source pixel, pure black or white,
// in blocks of the chosen factors, centred on black; changes drawn piece by piece end as a full
// repaint, and one changed pixel is redrawn as the blocks of its tile and nothing more.
TEST(PageScaler, IntegerScalingDrawsWholeBlocksCentredOnBlackAndRedrawsOnlyWhatChanged) {
  struct Case {
    int srcW, srcH, fbW, fbH;
  };
  for (const Case c : {Case{640, 200, 1280, 960}, Case{640, 200, 1920, 1080}, Case{720, 348, 1920, 1080},
                       Case{720, 348, 1000, 700}}) {
    SCOPED_TRACE(std::to_string(c.srcW) + " into " + std::to_string(c.fbW) + "x" + std::to_string(c.fbH));
    Fixture f(c.srcW, c.srcH, c.fbW, c.fbH, ScaleMode::Integer);
    const view::Size k = view::IntegerFactors({c.fbW, c.fbH}, {c.srcW, c.srcH});
    const view::Rect pic = f.scaler.Picture();
    ASSERT_EQ(pic, view::IntegerPlace(c.fbW, c.fbH, {c.srcW, c.srcH}));
    ASSERT_EQ(pic.w, k.w * c.srcW);
    ASSERT_EQ(pic.h, k.h * c.srcH);
    f.Draw();
    uint32_t seed = 11;
    for (int step = 0; step < 3; ++step) {
      for (int n = 0; n < 80; ++n) {
        seed = seed * 1103515245 + 12345;
        f.page[(seed >> 8) % f.page.size()] ^= 1;
      }
      f.Draw();
      Fixture full(c.srcW, c.srcH, c.fbW, c.fbH, ScaleMode::Integer);
      full.page = f.page;
      full.Draw();
      ASSERT_EQ(f.fb.px, full.fb.px) << "step " << step;
    }
    for (int y = 0; y < c.fbH; ++y) {
      for (int x = 0; x < c.fbW; ++x) {
        const bool in = x >= pic.x && x < pic.x + pic.w && y >= pic.y && y < pic.y + pic.h;
        const bool lit = in && f.page[std::size_t((y - pic.y) / k.h * c.srcW + (x - pic.x) / k.w)] != 0;
        ASSERT_EQ(f.fb.at(x, y), lit ? kWhite : kBlack) << x << "," << y;
      }
    }
    // One pixel: its tile of four columns, k.h rows high.
    f.fb.px.assign(f.fb.px.size(), 0x12345678);
    f.page[std::size_t(100 * c.srcW + 301)] ^= 1;
    const PageScaler::Damage d = f.Draw();
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.rects[0], (view::Rect{pic.x + 300 * k.w, pic.y + 100 * k.h, 4 * k.w, k.h}));
    int written = 0;
    for (uint32_t px : f.fb.px) written += px != 0x12345678u;
    EXPECT_EQ(written, 4 * k.w * k.h);
  }
}

TEST(PageScaler, IntegerScalingInAWindowTooSmallShowsTheSharpPicture) {
  Fixture f(640, 200, 400, 300, ScaleMode::Integer);
  EXPECT_EQ(f.scaler.Picture(), view::Letterbox(400, 300));
}

}  // namespace kal
