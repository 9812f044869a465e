// After each game of a run in the window, the offer to send it to the online board (the run is
// recorded in memory as it plays, so no --record is needed): Ctrl+B sends the game just played,
// with the name typed at the prompt if there was one. The sending is done on a thread of its own;
// the game never waits on it, and the board's answer (the rank, or why the game was refused)
// comes back as a note.
#pragma once

#include <memory>
#include <string>

#include "host/game_sender.h"
#include "machine/machine_host.h"
#include "shell/board_limits.h"
#include "shell/run_game.h"

namespace kal {

class BoardOffer : public GameSender, public GameWatcher {
 public:
  BoardOffer(MachineHost& machine, std::string board, std::string name);
  ~BoardOffer();  // a sending under way is left to finish by itself; the program does not wait
  BoardOffer(const BoardOffer&) = delete;
  BoardOffer& operator=(const BoardOffer&) = delete;

  // GameWatcher, on the game's thread between games.
  void GameStarted(const Game& g) override;
  void GameEnded(const Game& g) override;
  void RunEnded(const Game& g) override;
  // GameSender, on the game's thread.
  std::string Send() override;
  bool HasNote() const override;
  std::string TakeNote() override;

  struct Shared;

 private:
  MachineHost& machine_;
  std::shared_ptr<Shared> shared_;
  bool pending_ = false;  // a game over and not sent
  bool inGame_ = false;
  std::string kept_;  // the run up to the start of the next game, while the pending one waits
};

}  // namespace kal
