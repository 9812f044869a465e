#include "screens/title.h"

#include <array>

#include "content/instructions.h"
#include "gfx/display.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/shutdown.h"
#include "screens/high_score_screens.h"
#include "screens/screens.h"

namespace kal {

// Chosen so that its capital appears in none of the page's lines: nothing on screen gives it away.
constexpr char kCheatKey = 'X';

namespace {

// Every line starts at x 30; the credit labels are padded so that the colon is the 16th character.
// The credits at y 30 and y 70 are this edition's own.
constexpr std::array<PageLine, 8> kTitlePage = {{
    {15, "Kaldreon"},
    {30, "Kaldreon - a new edition for today's PCs"},
    {55, "Graphic Design : Microsoft Paintbrush"},
    {70, "Programming    : The Kaldreon team"},
    {85, "Music          : missing"},
    {115, "Press 'H' for highscores"},
    {130, "Press 'I' for Instruction"},
    {145, "Press any other key to start this final battle"},
}};

constexpr std::array<PageLine, 4> kCheatNotice = {{
    {50, "--- cheat mode enabled ---"},
    {70, "use right button/return to enter next"},
    {90, "level."},
    {110, "scores won't be recorded in top ten."},
}};

}  // namespace

void TitleScreen(Game& g) {
  Surface& s = g.gfx;
  s.SetColour(1);
  s.ClearViewport();
  for (const PageLine& line : kTitlePage) s.DrawText(30, line.y, line.text);

  // The system handler takes the keys for this wait, so that they arrive as characters.
  SetKeyboardHandler(g, g.systemKeyboardHandler);
  FlushKeyboard(g);
  // Each pass is a machine call that lets the machine sleep until something happens.
  while (!g.m.KeyWaiting() && !MouseLeftButton(g)) {
  }
  const uint8_t c = g.m.KeyWaiting() ? g.m.ReadNextKey() : 0;  // 0: the button ended the wait
  SetKeyboardHandler(g, g.gameKeyboardHandler);

  if (c == 'I' || c == 'i') {
    ShowInstructions(g);
  } else if (c == 'H' || c == 'h') {
    ShowHighScores(g);
  } else if (c == kEsc) {
    Quit(g);
  } else if (c == static_cast<uint8_t>(kCheatKey)) {
    s.ClearScreen();
    for (const PageLine& line : kCheatNotice) CentreText(g, static_cast<uint16_t>(line.y), line.text);
    g.cheatMode = true;
    WaitForClick(g);
  }
}

}  // namespace kal
