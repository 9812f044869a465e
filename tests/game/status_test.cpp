/*
 * Checks the numbers of the status panel and the life of a banner by looking at the pixels shown.
 * Tests dirty the area, call the drawing routine and compare the result with the same text drawn
 * on a blank page. The banner depends on its text and timer alone, and UpdateBanner has to run
 * once a frame to count the timer down.
 */
#include "game/status.h"

#include <gtest/gtest.h>

#include <string>

#include "game/play_fixture.h"
#include "gfx/display.h"

namespace kal {
namespace {

class StatusTest : public test::PlayTest {
 protected:
  // Whether the field region (x1..x2, y1..y2) shows exactly `text` drawn at (x, y) on a blank page.
  bool Shows(int x1, int y1, int x2, int y2, int x, int y, std::string_view text, bool centred = false) {
    // The reference is a second game on its own machine, so drawing it cannot disturb the page
    // under test. Pixels left over around the text count as a mismatch, since the reference is
    // blank there.
    HeadlessMachine rm;
    Game r{rm};
    InitDisplay(r);
    r.gfx.ClearScreen();
    if (centred) {
      CentreText(r, static_cast<uint16_t>(y), text);
    } else {
      r.gfx.DrawText(x, y, text);
    }
    for (int py = y1; py <= y2; ++py)
      for (int px = x1; px <= x2; ++px) {
        const int want = r.gfx.PagePixel(0, r.gfx.ViewportX() + px, py);
        if (Pixel(px, py) != want) return false;
      }
    return true;
  }
  void Scribble(int x1, int y1, int x2, int y2) {
    g.gfx.SetFill(1, 1);
    g.gfx.FillRectangle(x1, y1, x2, y2);
    g.gfx.SetFill(0, 1);
  }
};

TEST_F(StatusTest, NumbersAreRedrawnInTheirBoxes) {
  struct Case {
    int8_t lives;
    uint16_t score;
    uint8_t level;
    const char *livesText, *scoreText, *levelText;
  } cases[] = {
      {5, 0, 1, "5", "000", "1"},
      {-1, 10, 8, "-1", "1000", "8"},
      {127, 65535, 9, "127", "6553500", "9"},
      {-128, 1234, 255, "-128", "123400", "255"},
  };
  // The score is shown with two zeros added, so 65535 becomes 6553500, more than its 16 bits could
  // hold. Each box is filled solid first, so digits drawn without clearing it would fail.
  for (const Case& c : cases) {
    Scribble(410, 30, 440, 40);
    Scribble(410, 60, 450, 70);
    Scribble(410, 90, 440, 100);
    g.state.lives = c.lives;
    g.state.score = c.score;
    g.state.level = c.level;
    ShowLives(g);
    ShowScore(g);
    ShowLevel(g);
    EXPECT_TRUE(Shows(410, 30, 440, 40, 410, 30, c.livesText)) << c.livesText;
    EXPECT_TRUE(Shows(410, 60, 450, 70, 410, 60, c.scoreText)) << c.scoreText;
    EXPECT_TRUE(Shows(410, 90, 440, 100, 410, 90, c.levelText)) << c.levelText;
  }
}

TEST_F(StatusTest, TheBannerIsErasedDrawnSeventyEightTimesAndErased) {
  const int frames = 82;
  std::string states;  // per frame: e erased, d drawn, - left alone
  g.state.bannerText = "BONUS-LIVE!";
  g.state.bannerTimer = 80;
  for (int f = 1; f <= frames; ++f) {
    // Something a star left on the line, away from the letters.
    g.gfx.FillRectangle(0, 70, 400, 77);
    g.gfx.PlotPixel(0, 77, 1);
    UpdateBanner(g);
    // The single star pixel tells the outcomes apart: none set means the line was erased, one that
    // it was not touched, more that text was drawn. The comparison starts at x 1 to leave the star
    // out.
    const int set = SetPixels(0, 70, 400, 77);
    if (set == 0) {
      states += 'e';
    } else if (set == 1) {
      states += '-';
    } else {
      states += Shows(1, 70, 400, 77, 0, 70, "BONUS-LIVE!", true) ? 'd' : '?';
    }
  }
  // Timer 80 erases, 79 down to 2 draw, 1 erases for the last time, and at 0 the line is left
  // alone.
  EXPECT_EQ(states, "e" + std::string(78, 'd') + "e--");
  EXPECT_EQ(g.state.bannerTimer, 0);
}

TEST_F(StatusTest, ANewBannerReplacesARunningOne) {
  g.state.bannerText = "Well done!";
  g.state.bannerTimer = 80;
  for (int f = 1; f <= 10; ++f) UpdateBanner(g);
  EXPECT_TRUE(Shows(0, 70, 400, 77, 0, 70, "Well done!", true));
  g.state.bannerText = "BONUS-LIVE!";
  g.state.bannerTimer = 80;
  // A timer of 80 makes this an erasing frame, which removes the old letters before the new ones
  // are drawn.
  UpdateBanner(g);
  EXPECT_EQ(SetPixels(0, 70, 400, 77), 0);
  UpdateBanner(g);
  EXPECT_TRUE(Shows(0, 70, 400, 77, 0, 70, "BONUS-LIVE!", true));
  EXPECT_EQ(g.state.bannerTimer, 78);
}

}  // namespace
}  // namespace kal
