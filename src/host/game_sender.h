// The online board's part in the window and the tab: after a game the player is offered, in one
// note, to send it to the board, and sends it with a machine key (Ctrl+B). The program's entry
// implements this and does the sending on a thread of its own, so that the game never waits on
// the network; the window only shows the notes it hands over.
#pragma once

#include <string>

namespace kal {

class GameSender {
 public:
  // The player asked to send the game just played; called on the game's thread, it only hands the
  // game over. The note to show at once.
  virtual std::string Send() = 0;
  // Whether a note waits to be shown (the offer after a game, the board's answer): cheap enough to
  // ask at every pass; TakeNote then hands it over, once.
  virtual bool HasNote() const = 0;
  virtual std::string TakeNote() = 0;

 protected:
  ~GameSender() = default;
};

}  // namespace kal
