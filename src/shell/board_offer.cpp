#include "shell/board_offer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "desktop/user_dirs.h"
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

// A game the board could not take now is kept for later, in the player's data directory
// (unsent-SECONDS.rec, a name of the program's own): kaldreon --submit sends it. Empty when it
// could not be kept.
std::string KeepUnsent(const std::string& game) {
  const std::filesystem::path dir = UserDataDir();
  if (dir.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::filesystem::path file = dir / ("unsent-" + std::to_string(seconds) + ".rec");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(game.data(), static_cast<std::streamsize>(game.size()));
  out.close();
  if (!out) {
    std::filesystem::remove(file, ec);
    return {};
  }
  return file.string();
}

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
    std::string line = "Kaldreon: " + a.line;
    if (a.state == BoardAnswer::State::Unreachable) {
      const std::string kept = KeepUnsent(game);
      if (!kept.empty()) line += "; kept in " + kept + " for kaldreon --submit";
    }
    s->Say(line);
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
