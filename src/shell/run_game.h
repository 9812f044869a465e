// Start-up, the endless title/game/high-score loop, and the program's entry (Quit, the way out,
// is in platform/shutdown.h so that the screens that call it sit below the shell).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shutdown.h"
#include "state/game.h"

namespace kal {

// What a program above the game hears of the games a run plays (the online board replays a
// recording and takes its results from the game itself, never from the player). Called between
// games and once the run has ended, never inside a frame; none of them may make a machine call.
class GameWatcher {
 public:
  virtual ~GameWatcher() = default;
  virtual void GameStarted(const Game& g) = 0;
  // The game is over, lost or won, its high-score step still to come.
  virtual void GameEnded(const Game& g) = 0;
  // The run has stopped, however it stopped (the table holds what the last entry put there).
  virtual void RunEnded(const Game& g) = 0;
};

void RunGame(Game& g, GameWatcher* watcher = nullptr);
// Start-up up to the intro: handlers, display, stars, data files, sound tick, mouse, sprites.
void StartUp(Game& g);
int RunProgram(Machine& machine, GameWatcher* watcher = nullptr);

}  // namespace kal
