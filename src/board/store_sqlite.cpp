// The board on SQLite: one file, one connection the server's threads take in turn.
#include <sqlite3.h>

#include <ctime>
#include <mutex>

#include "board/migrations.h"
#include "board/store.h"

namespace kal {

namespace {

int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

// Formats seconds since 1970 as UTC to the minute: 86399 gives "1970-01-01 23:59". gmtime_r fills
// the caller's tm, so threads share no buffer.
std::string DateOf(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char s[32];
  std::strftime(s, sizeof s, "%Y-%m-%d %H:%M", &tm);
  return s;
}

// One prepared statement, finalised at the end of its scope. Parameters count from 1 and columns
// from 0. There is no reset, so a Statement serves for one execution, and a loop makes a new one
// each time round.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary, such as the
  // result of EntryName, may be bound.
  Statement& Bind(int i, std::string_view v) {
    // An empty text is a text, not NULL.
    sqlite3_bind_text(st_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // A null pointer would bind NULL, so an empty view is given a real address and becomes a blob of
  // length zero.
  Statement& BindBlob(int i, std::string_view v) {
    sqlite3_bind_blob(st_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // true while there is a row
  bool Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reached on a broken constraint, for example, or on a lock still held by another process
    // after the busy timeout.
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
  std::string Str(int col) {
    // Reads text and blobs alike, with embedded zeros kept. SQLite gives a null pointer for NULL
    // and for an empty blob; both become an empty string. The bytes are copied because the pointer
    // dies with the next step or the finalise.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

class SqliteStore : public BoardStore {
 public:
  explicit SqliteStore(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open normally still leaves a handle, which holds the message and has to be
      // closed. It is null only when SQLite could not allocate it.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + file + ": " + why);
    }
    // Waits up to 5 seconds for another connection's lock before an operation fails. Set first, so
    // that it covers the statements below as well.
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA foreign_keys=ON");
    Migrate();
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  int64_t Submit(std::string_view digest, std::string_view name, std::string_view recording,
                 bool& fresh) override {
    std::lock_guard lock(mutex_);
    Statement ins(db_,
                  "INSERT INTO submissions (digest, name, recording, submitted_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (digest) DO NOTHING");
    ins.Bind(1, digest).Bind(2, name).BindBlob(3, recording).Bind(4, Now()).Step();
    // The count is 1 for a new row and 0 when the digest was known. It belongs to the connection,
    // and the mutex keeps another thread's statement from changing it first.
    fresh = sqlite3_changes(db_) == 1;
    Statement q(db_, "SELECT id FROM submissions WHERE digest = ?");
    q.Bind(1, digest);
    if (!q.Step()) throw StoreError("sqlite: the submission went missing");
    return q.Int(0);
  }

  std::optional<Claim> ClaimNext(std::chrono::seconds lease) override {
    std::lock_guard lock(mutex_);
    // Takes the write lock before the SELECT, so another process on the same file can't choose the
    // same row before the UPDATE. Declared after the lock_guard, it also rolls back before the
    // mutex is released.
    Transaction t(*this);
    Statement q(
        db_, "SELECT id, recording FROM submissions WHERE state = 0 AND lease_until < ? ORDER BY id LIMIT 1");
    const int64_t now = Now();
    q.Bind(1, now);
    if (!q.Step()) return std::nullopt;
    Claim c{q.Int(0), q.Str(1)};
    Statement u(db_, "UPDATE submissions SET lease_until = ? WHERE id = ?");
    // At time 1000 a lease of 60 stores 1060. The comparison above is strict, so the submission
    // can be claimed again from 1061.
    u.Bind(1, now + lease.count()).Bind(2, c.id).Step();
    t.Commit();
    return c;
  }

  void Decide(int64_t id, const Verdict& v, std::string_view version) override {
    std::lock_guard lock(mutex_);
    Transaction t(*this);
    Statement u(db_, "UPDATE submissions SET state = ?, reason = ? WHERE id = ? AND state = 0");
    u.Bind(1, v.verified ? 1 : 2).Bind(2, v.verified ? std::string_view{} : v.reason).Bind(3, id).Step();
    // sqlite3_changes refers to the UPDATE just run, so no other write may come between. Returning
    // here rolls the transaction back.
    if (sqlite3_changes(db_) != 1) return;  // decided already, by another claim
    if (v.verified) {
      Statement n(db_, "SELECT name FROM submissions WHERE id = ?");
      n.Bind(1, id);
      // The row is there: the UPDATE in this same transaction has just changed it.
      n.Step();
      const std::string submitted = n.Str(0);
      int game = 0;
      for (const PlayedGame& g : v.games) {
        Statement e(
            db_,
            "INSERT INTO entries (submission, game, name, points, level, won, end_frame, content, version, "
            "verified_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Games are numbered from 1 in the order of the verdict. Status uses the number to choose
        // between a submission's games of equal points.
        e.Bind(1, id).Bind(2, ++game).Bind(3, EntryName(g, submitted)).Bind(4, g.points).Bind(5, g.level);
        e.Bind(6, g.won ? 1 : 0)
            .Bind(7, static_cast<int64_t>(g.endFrame))
            .Bind(8, v.content)
            .Bind(9, version);
        e.Bind(10, Now()).Step();
      }
    }
    t.Commit();
  }

  std::optional<SubmissionStatus> Status(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT state, reason FROM submissions WHERE id = ?");
    q.Bind(1, id);
    if (!q.Step()) return std::nullopt;
    SubmissionStatus s;
    s.state = static_cast<SubmissionState>(q.Int(0));
    s.reason = q.Str(1);
    if (s.state != SubmissionState::Verified) return s;
    Statement best(db_,
                   "SELECT points, level, won, content, version FROM entries WHERE submission = ? "
                   "ORDER BY points DESC, game LIMIT 1");
    best.Bind(1, id);
    if (!best.Step()) return s;
    s.points = static_cast<uint32_t>(best.Int(0));
    s.level = static_cast<int>(best.Int(1));
    s.won = best.Int(2) != 0;
    Statement rank(db_, "SELECT count(*) FROM entries WHERE content = ? AND version = ? AND points > ?");
    rank.Bind(1, best.Str(3)).Bind(2, best.Str(4)).Bind(3, s.points).Step();
    // Only higher scores on the same content and version are counted: with 900, 700 and 700, each
    // 700 has rank 2.
    s.rank = rank.Int(0) + 1;
    return s;
  }

  std::optional<std::string> Recording(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT recording FROM submissions WHERE id = ?");
    q.Bind(1, id);
    if (!q.Step()) return std::nullopt;
    return q.Str(0);
  }

  std::vector<BoardKey> Boards() override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT DISTINCT content, version FROM entries ORDER BY version DESC, content");
    std::vector<BoardKey> boards;
    while (q.Step()) boards.push_back({q.Str(0), q.Str(1)});
    return boards;
  }

  std::vector<BoardEntry> Top(const BoardKey& board, int limit) override {
    std::lock_guard lock(mutex_);
    Statement q(db_,
                "SELECT submission, name, points, level, won, verified_at FROM entries WHERE content = ? AND "
                "version = ? ORDER BY points DESC, verified_at, id LIMIT ?");
    // SQLite takes a negative LIMIT as no limit at all, so a negative value here would return the
    // whole board.
    q.Bind(1, board.content).Bind(2, board.version).Bind(3, limit);
    std::vector<BoardEntry> top;
    while (q.Step())
      top.push_back({q.Int(0), q.Str(1), static_cast<uint32_t>(q.Int(2)), static_cast<int>(q.Int(3)),
                     q.Int(4) != 0, DateOf(q.Int(5)), board.content, board.version});
    return top;
  }

  int64_t Count(SubmissionState state) override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT count(*) FROM submissions WHERE state = ?");
    q.Bind(1, static_cast<int64_t>(state)).Step();
    return q.Int(0);
  }

 private:
  // Rolled back unless committed.
  class Transaction {
   public:
    // IMMEDIATE takes the write lock at once, so a read inside the transaction can't be overtaken
    // by another writer.
    explicit Transaction(SqliteStore& s) : s_(s) { s_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // Calls SQLite directly because Exec throws, and a destructor may be running during another
      // exception.
      if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      s_.Exec("COMMIT");
      // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
      done_ = true;
    }

   private:
    SqliteStore& s_;
    bool done_ = false;
  };

  // Runs every statement in the string, so a migration may hold several. It takes no lock, and
  // neither does Transaction: callers hold the mutex, except during construction.
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string why = err ? err : "failed";
      // SQLite allocated the message, so it is copied and then freed before the throw.
      sqlite3_free(err);
      throw StoreError("sqlite: " + why);
    }
  }

  void Migrate() {
    // The steps and their version rows are committed together, so a failed migration leaves the
    // schema as it was. A second process starting up waits here and then reads the new version.
    Transaction t(*this);
    Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
    int64_t have = 0;
    {
      // The inner scope finalises this query before the migrations run, since an open SELECT can
      // make a DROP TABLE fail as locked.
      Statement q(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
      q.Step();
      have = q.Int(0);
    }
    for (const Migration& m : SqliteMigrations()) {
      if (m.version <= have) continue;
      Exec(std::string(m.sql));
      Statement n(db_, "INSERT INTO schema_migrations (version) VALUES (?)");
      n.Bind(1, m.version).Step();
    }
    t.Commit();
  }

  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& file) {
  return std::make_unique<SqliteStore>(file);
}

std::string EntryName(const PlayedGame& g, std::string_view submitted) {
  return g.typed.empty() ? std::string(submitted) : g.typed;
}

std::unique_ptr<BoardStore> OpenStore(const std::string& where) {
  // The prefixes are case-sensitive, and whatever doesn't match is taken as a file name and
  // created if it doesn't exist.
  if (where.starts_with("postgresql://") || where.starts_with("postgres://")) return OpenPostgresStore(where);
  return OpenSqliteStore(where);
}

}  // namespace kal
