#include "screens/endings.h"

#include <array>

#include "gfx/display.h"
#include "gfx/starfield.h"
#include "platform/keyboard.h"
#include "screens/screens.h"

namespace kal {

namespace {

constexpr std::array<PageLine, 6> kEndingText = {{
    {15, "The End"},
    {30, "You have finally killed the human"},
    {40, "race - except of yourself. To finish"},
    {50, "your task you return to the Earth's"},
    {60, "sun and kill the last human."},
    {75, "Congreatulations."},
}};

constexpr uint8_t kFlyer = 8;
constexpr uint8_t kBlast1 = 12;
constexpr uint8_t kBlast2 = 13;

// XOR twice: shown for the delay, then the picture under it is back as it was.
void FlashImage(Game& g, int x, int y, uint8_t sprite, uint16_t ms) {
  g.gfx.DrawImage(x, y, g.sprites.images[sprite], kXorMode);
  g.m.DelayMs(ms);
  g.gfx.DrawImage(x, y, g.sprites.images[sprite], kXorMode);
}

}  // namespace

void GameOver(Game& g) {
  // Over whatever the last frame left, in the current colour.
  g.gfx.SetTextSize(2);
  CentreText(g, 80, "GAME OVER");
  g.gfx.SetTextSize(1);
  // The tone falls from 200 Hz; below 19 Hz the speaker keeps the last tone it could take.
  for (int n = 1000; n >= 0; --n) {
    if (g.sound.soundOn) g.m.SpeakerTone(static_cast<uint16_t>(n / 5));
    g.m.DelayMs(1);
  }
  g.m.SpeakerOff();
  WaitForClick(g);
}

void TheEnd(Game& g) {
  Surface& s = g.gfx;
  s.ClearViewport();
  MoveStars(g);  // one step on, then the stars stand still
  s.SetFill(1, 1);
  s.SetColour(1);
  s.FillSector(40, 60, 0, 360, 20);  // the sun
  s.SetFill(0, 1);
  for (const PageLine& line : kEndingText) s.DrawText(100, line.y, line.text);

  // Into the sun: one row up a step, one column left every third row.
  for (int y = 170; y >= 50; --y) FlashImage(g, y / 3 + 30, y, kFlyer, 40);
  FlashImage(g, 46, 50, kBlast1, 300);
  FlashImage(g, 46, 50, kBlast2, 300);
  WaitForClick(g);
}

}  // namespace kal
