#include "shell/board_offer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/board_client.h"

namespace kal {

// What the game's thread and the sending thread share; the sender keeps it alive past the offer.
struct BoardOffer::Shared {
  std::string board, name;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> games;  // recordings to send
  std::string note;
  std::atomic<bool> hasNote{false};
  std::atomic<bool> leaving{false};

  void Say(std::string text) {
    std::lock_guard lock(mutex);
    note = std::move(text);
    hasNote = true;
  }
};

namespace {

void SendGames(const std::shared_ptr<BoardOffer::Shared>& s) {
  for (;;) {
    std::string game;
    {
      std::unique_lock lock(s->mutex);
      s->wake.wait(lock, [&] { return s->leaving || !s->games.empty(); });
      if (s->leaving) return;
      game = std::move(s->games.front());
      s->games.pop_front();
    }
    const BoardAnswer a = SendToBoard(s->board, game, s->name, std::chrono::seconds(60), &s->leaving);
    if (s->leaving) return;
    s->Say("Kaldreon: " + a.line);
  }
}

}  // namespace

BoardOffer::BoardOffer(MachineHost& machine, std::string board, std::string name)
    : machine_(machine), shared_(std::make_shared<Shared>()) {
  shared_->board = std::move(board);
  shared_->name = std::move(name);
  std::thread(SendGames, shared_).detach();
}

BoardOffer::~BoardOffer() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->leaving = true;
  }
  shared_->wake.notify_all();
}

void BoardOffer::GameStarted(const Game&) {
  // The game over waits to be sent: the run as it stood before this game is what goes, once the
  // name is in and before a new game begins (a recording that ends inside a game counts nothing).
  if (pending_) kept_ = machine_.RecordingSoFar();
  inGame_ = true;
}

void BoardOffer::GameEnded(const Game&) {
  inGame_ = false;
  pending_ = true;
  kept_.clear();
  shared_->Say("Kaldreon: game over - Ctrl+B sends it to the online board");
}

void BoardOffer::RunEnded(const Game&) {
  inGame_ = false;
}

std::string BoardOffer::Send() {
  if (!pending_) return "Kaldreon: no game to send to the board yet";
  std::string game = inGame_ ? std::move(kept_) : machine_.RecordingSoFar();
  pending_ = false;
  kept_.clear();
  if (game.empty()) return "Kaldreon: this run is too long to send (--record it, then --submit)";
  {
    std::lock_guard lock(shared_->mutex);
    shared_->games.push_back(std::move(game));
  }
  shared_->wake.notify_one();
  return "Kaldreon: sending the game to the board...";
}

bool BoardOffer::HasNote() const {
  return shared_->hasNote;
}

std::string BoardOffer::TakeNote() {
  std::lock_guard lock(shared_->mutex);
  shared_->hasNote = false;
  return std::move(shared_->note);
}

}  // namespace kal
