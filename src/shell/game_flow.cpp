// One game: a fresh state, then the eight levels, each loaded, introduced, played and, if lives
// remain, rewarded and closed; then the ending or the game-over screen.
#include "shell/game_flow.h"

#include "game/level_start.h"
#include "game/play_level.h"
#include "game/scoring.h"
#include "game/status.h"
#include "screens/endings.h"
#include "screens/level_pages.h"
#include "screens/screens.h"

namespace kal {

namespace {

constexpr int8_t kLives = 5;
constexpr int8_t kCheatLives = 100;
constexpr uint16_t kFirstBonus = 250;
constexpr int kLevelBonus = 10;
constexpr int kFinalBonus = 100;

}  // namespace

void NewGame(Game& g) {
  g.gfx.ClearScreen();
  g.gfx.DrawText(410, 20, "LIVES");
  g.gfx.DrawText(410, 50, "SCORE");
  g.gfx.DrawText(410, 60, "0");  // until the first ShowScore
  g.gfx.DrawText(410, 80, "LEVEL");
  GameState& st = g.state;
  st.lives = g.cheatMode ? kCheatLives : kLives;
  st.level = 1;
  st.score = 0;
  st.nextBonus = kFirstBonus;
  st.praiseIndex = 1;
  ShowLives(g);
  st.bannerTimer = 0;  // the old text stays, unseen
}

void PlayGame(Game& g) {
  NewGame(g);
  do {
    LoadLevel(g);
    ShowLevelIntro(g);
    PlayLevel(g);
    if (g.state.lives >= 1) {
      AddScore(g, kLevelBonus);
      ShowScore(g);
      ShowLevelOutro(g);
      ++g.state.level;
    }
  } while (g.state.level <= kLastLevel && g.state.lives >= 1);

  if (g.state.lives >= 1) {
    AddScore(g, kFinalBonus);
    ShowScore(g);
    TheEnd(g);
  } else {
    GameOver(g);
  }
}

}  // namespace kal
