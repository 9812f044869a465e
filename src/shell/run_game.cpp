// The program's spine: entry, the one-time start-up, the endless title/game/high-score loop, and
// the window's close, which leaves through Quit. A file error stops the run from anywhere without
// passing Quit.
#include "shell/run_game.h"

#include <memory>

#include "content/enemy_data.h"
#include "content/high_scores.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/starfield.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/shutdown.h"
#include "platform/sound.h"
#include "screens/high_score_screens.h"
#include "screens/intro.h"
#include "screens/title.h"
#include "shell/game_flow.h"

namespace kal {

namespace {

// A file error ends the run without Quit; we still leave the PC as we found it before the
// machine prints its report.
void RestoreOnStop(void* game) {
  PutSystemBack(*static_cast<Game*>(game));
}

// Closing the window (or an interrupt signal) is the player leaving: the normal way out.
void CloseRequested(void* game) {
  Quit(*static_cast<Game*>(game));
}

}  // namespace

void StartUp(Game& g) {
  InstallKeyboardHandler(g);
  InitDisplay(g);  // the title word stays up while the data files load
  InitStars(g);
  LoadEnemyData(g);
  LoadHighScores(g);
  InstallSoundTimer(g);
  InitMouse(g);
  g.gfx.ClearScreen();
  LoadSprites(g);
}

void RunGame(Game& g, GameWatcher* watcher) {
  StartUp(g);
  Intro(g);
  // Title, a game, the high-score step, for ever; only Quit (from the title or the name entry)
  // ends it. Each game starts itself afresh.
  for (;;) {
    TitleScreen(g);
    if (watcher) watcher->GameStarted(g);
    PlayGame(g);
    if (watcher) watcher->GameEnded(g);
    EnterHighScore(g);
  }
}

int RunProgram(Machine& machine, GameWatcher* watcher) {
  auto game = std::make_unique<Game>(machine);  // the one game state, made once for the run
  Game& g = *game;
  int code = 0;
  try {
    machine.SetStopHandler(Handler{RestoreOnStop, &g});
    machine.SetCloseHandler(Handler{CloseRequested, &g});
    // The handlers found at power-on, so that a stop or a close during loading, before start-up
    // has saved them itself, still puts back what was there. These are machine calls too: a stop
    // or a close already due is taken here, in the try, as anywhere else.
    g.systemKeyboardHandler = machine.GetVector(kKeyboardVector);
    g.systemTickHandler = machine.GetVector(kTickVector);
    machine.SeedRandom();
    machine.SetCtrlBreakCheck(false);
    RunGame(g, watcher);
  } catch (const ProgramStop& stop) {
    code = stop.code;
  }
  if (watcher) watcher->RunEnded(g);
  // The game state goes with this frame: the machine must not call back into it.
  machine.SetStopHandler(Handler{});
  machine.SetCloseHandler(Handler{});
  return code;
}

}  // namespace kal
