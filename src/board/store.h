// Where a board keeps its submissions and entries: one interface, two databases. SQLite (one file,
// the embedded default) and PostgreSQL (several servers on one database). The queue of
// submissions waiting for their verification is in the database: a server claims one for a lease,
// and a claim whose server died with it expires, so another server takes it up. Every query is
// parameterised; nothing of a submission is ever part of a statement's text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/verify.h"

namespace kal {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Claim {
  int64_t id = 0;
  std::string recording;
};

enum class SubmissionState : uint8_t { Queued, Verified, Refused };

struct SubmissionStatus {
  SubmissionState state = SubmissionState::Queued;
  std::string reason;  // refused
  // verified: the best game of the recording and its place on its board
  uint32_t points = 0;
  int level = 0;
  bool won = false;
  int64_t rank = 0;
};

struct BoardEntry {
  int64_t submission = 0;  // its recording
  std::string name;
  uint32_t points = 0;
  int level = 0;
  bool won = false;
  std::string date;  // UTC, YYYY-MM-DD HH:MM
  std::string content;
  std::string version;
};

struct BoardKey {
  std::string content;
  std::string version;
};

class BoardStore {
 public:
  virtual ~BoardStore() = default;
  // The submission's id; a recording already submitted (the same digest) keeps its first id, and
  // `fresh` says which.
  virtual int64_t Submit(std::string_view digest, std::string_view name, std::string_view recording,
                         bool& fresh) = 0;
  // The oldest queued submission that no live lease holds, now held for `lease`.
  virtual std::optional<Claim> ClaimNext(std::chrono::seconds lease) = 0;
  // The verdict on a claimed submission: its games become entries under the submitted name where
  // none was typed. A verdict on a submission already decided changes nothing.
  virtual void Decide(int64_t id, const Verdict& verdict, std::string_view version) = 0;
  virtual std::optional<SubmissionStatus> Status(int64_t id) = 0;
  virtual std::optional<std::string> Recording(int64_t id) = 0;
  // Every board that has an entry, and the best `limit` entries of one, best first.
  virtual std::vector<BoardKey> Boards() = 0;
  virtual std::vector<BoardEntry> Top(const BoardKey& board, int limit) = 0;
  virtual int64_t Count(SubmissionState state) = 0;
};

// "postgresql://..." or "postgres://..." is a PostgreSQL database, anything else an SQLite file.
// Brings the schema up to date (the migrations in migrations.cpp). Throws StoreError.
std::unique_ptr<BoardStore> OpenStore(const std::string& where);

std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& file);
std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& url);

// The name an entry shows: the one typed at the game's prompt, else the one submitted.
std::string EntryName(const PlayedGame& g, std::string_view submitted);

}  // namespace kal
