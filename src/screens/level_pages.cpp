#include "screens/level_pages.h"

#include "game/scoring.h"
#include "game/status.h"
#include "gfx/display.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

namespace kal {

namespace {

constexpr uint8_t kGiftLevel = 7;
constexpr int kGiftLives = 5;

// The page stands at y 10, 20, ... 200; the 20th line sits just below the field.
void ShowPageLines(Game& g, const Table1<Text, 20>& lines) {
  for (uint16_t i = 1; i <= 20; ++i) CentreText(g, static_cast<uint16_t>(10 * i), lines[i]);
}

}  // namespace

void ShowLevelIntro(Game& g) {
  // LoadLevel has just cleared the field.
  ShowPageLines(g, g.introLines);
  WaitForClick(g);
  g.gfx.ClearViewport();
}

void ShowLevelOutro(Game& g) {
  g.gfx.ClearViewport();
  StartSoundEffect(g, kSilenceEffect);
  ShowPageLines(g, g.outroLines);
  if (g.state.level == kGiftLevel) {
    AddLives(g, kGiftLives);  // stops at the byte's top rather than wrapping to a lost game
    ShowLives(g);
  }
  // The warning belongs to the level just cleared; praise and bonus banners run on.
  if (g.state.bannerText.view() == "TARGET NEAR!") g.state.bannerTimer = 0;
  g.m.DelayMs(200);
  WaitForClick(g);
  g.gfx.ClearViewport();
}

}  // namespace kal
