#include "screens/high_score_screens.h"

#include <charconv>

#include "content/high_scores.h"
#include "platform/keyboard.h"
#include "platform/shutdown.h"
#include "screens/screens.h"

namespace kal {

namespace {

constexpr std::size_t kNameLength = 30;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

// Decimal text right-aligned in a field of `width` characters (wider numbers are not cut).
void AppendRight(Text& t, unsigned value, std::size_t width) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto n = static_cast<std::size_t>(end - digits);
  for (std::size_t i = n; i < width; ++i) t.push_back(' ');
  t.append({digits, n});
}

bool NameCharacter(uint8_t c) {
  return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// Reads the name into `name` from the system buffer until Enter with a name; Esc ends the program.
// With nothing typed a pass only redraws and asks the buffer again, which lets the machine rest.
void TypeName(Game& g, Text& name) {
  Surface& s = g.gfx;
  uint8_t c = 0;
  do {
    s.FillRectangle(20 + 8 * static_cast<int>(name.size()), 100, 260, 107);
    s.DrawText(20, 100, name);
    c = '*';  // matches nothing below
    if (g.m.KeyWaiting()) {
      c = g.m.ReadNextKey();
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    }
    if (NameCharacter(c) && name.size() < kNameLength) name.push_back(static_cast<char>(c));
    if (c == kBackspace && !name.empty()) name.pop_back();
    if (c == kEsc) Quit(g);  // nothing is saved
  } while (!(c == kEnter && !name.empty()));
}

}  // namespace

void ShowHighScores(Game& g) {
  Surface& s = g.gfx;
  s.ClearScreen();
  s.DrawText(20, 0, "The Top Ten");
  s.DrawLine(20, 8, 108, 8);
  s.DrawText(20, 18, "No. Name                           Level  Score");
  for (unsigned k = 1; k <= 10; ++k) {
    const int y = static_cast<int>(10 * k + 20);
    Text row;
    AppendRight(row, k, 2);
    row.append(". ");
    row.append(g.highScores[k].name);
    s.DrawText(20, y, row);
    // Its leading blanks draw nothing, so the level column under them stays visible.
    Text score;
    AppendRight(score, g.highScores[k].score, 10);
    score.append("00");
    s.DrawText(300, y, score);
  }
  WaitForClick(g);
}

void EnterHighScore(Game& g) {
  g.gfx.ClearViewport();
  if (g.cheatMode) return;  // cheat-mode games are never entered
  // The first place whose score is below the game's (strictly: an equal score goes below).
  const std::size_t k = HighScorePlace(g.highScores, g.state.score);
  if (k != 0) {
    HighScoreEntry made;
    made.score = g.state.score;
    InsertHighScore(g.highScores, made);  // the name is empty until it is typed
    HighScoreEntry& entry = g.highScores[k];

    SetKeyboardHandler(g, g.systemKeyboardHandler);
    FlushKeyboard(g);
    Surface& s = g.gfx;
    s.DrawText(20, 80, "Well done! You're in the top ten.");
    s.DrawText(20, 89, "Please enter your name:");
    s.DrawRectangle(18, 99, 261, 108);
    TypeName(g, entry.name);
    SetKeyboardHandler(g, g.gameKeyboardHandler);

    while (entry.name.size() < kNameLength) entry.name.push_back(' ');
    if (g.state.level > kLastLevel) {
      entry.name.append("   ALL");
    } else {
      entry.name.append("     ");
      AppendRight(entry.name, g.state.level, 1);
    }
    SaveHighScores(g);
    ShowHighScores(g);  // one entry per game at most
  }
}

}  // namespace kal
