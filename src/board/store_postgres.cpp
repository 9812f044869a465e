// The board on PostgreSQL: several servers on one database. The queue is claimed with
// FOR UPDATE SKIP LOCKED, so two servers never take the same submission at once, and a claim is a
// lease: a server killed in the middle of a verification leaves a submission that the next claim
// after the lease takes up again.
#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>

#include "board/migrations.h"
#include "board/store.h"

namespace kal {

namespace {

// Owns one PGresult and frees it when the scope ends, including when an exception passes through.
// The readers take rows and columns from 0 and don't check them, so callers look at Rows() first.
// A NULL column reads as an empty string, or as 0 through Int.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  // The source is left with a null pointer, which PQclear ignores, so a Result handed out of Run
  // is freed once.
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  PGresult* get() const { return r_; }
  int Rows() const { return PQntuples(r_); }
  std::string Str(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  // Results arrive in text format, where PostgreSQL writes a boolean as "t" or "f".
  bool Bool(int row, int col) const { return PQgetvalue(r_, row, col)[0] == 't'; }
  std::string Bytes(int row, int col) const {
    std::size_t n = 0;
    // A bytea in a text result is escaped. libpq decodes it into a buffer of its own, which has to
    // go back through PQfreemem once the bytes are copied.
    unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, col)), &n);
    if (!b) throw StoreError("postgresql: out of memory");
    std::string s(reinterpret_cast<const char*>(b), n);
    PQfreemem(b);
    return s;
  }
  int Changed() const { return std::atoi(PQcmdTuples(r_)); }

 private:
  PGresult* r_;
};

// A parameter: text, or the bytes of a bytea.
struct Param {
  std::string value;
  // When set, the value is sent raw with its length, so a recording needs no escaping. For a text
  // parameter libpq ignores the length and reads up to the terminating zero.
  bool binary = false;
};

class PostgresStore : public BoardStore {
 public:
  explicit PostgresStore(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The message lives inside the connection, so it is copied before PQfinish frees it.
      const std::string why = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw StoreError("cannot connect to the database: " + why);
    }
    // Keeps the server from sending notices, such as the one CREATE TABLE IF NOT EXISTS gives when
    // the table is there.
    Run("SET client_min_messages = warning", {});
    Migrate();
  }
  ~PostgresStore() override { PQfinish(conn_); }

  int64_t Submit(std::string_view digest, std::string_view name, std::string_view recording,
                 bool& fresh) override {
    // All threads share one connection, and a transaction belongs to the connection, so each
    // public method holds the mutex for its whole length. The mutex isn't recursive: public
    // methods must not call one another, and Run relies on its caller for the lock.
    std::lock_guard lock(mutex_);
    Result r =
        Run("INSERT INTO submissions (digest, name, recording) VALUES ($1, $2, $3) ON CONFLICT (digest) DO "
            "NOTHING "
            "RETURNING id",
            {{std::string(digest)}, {std::string(name)}, {std::string(recording), true}});
    // ON CONFLICT DO NOTHING returns no row for a known digest, so one row means a new submission.
    // A duplicate then needs the second query for its id, and the name sent with it is dropped.
    fresh = r.Rows() == 1;
    if (fresh) return r.Int(0, 0);
    Result q = Run("SELECT id FROM submissions WHERE digest = $1", {{std::string(digest)}});
    if (q.Rows() != 1) throw StoreError("postgresql: the submission went missing");
    return q.Int(0, 0);
  }

  std::optional<Claim> ClaimNext(std::chrono::seconds lease) override {
    std::lock_guard lock(mutex_);
    // Choosing and leasing are one statement, so no other server can step in between. The expiry
    // is set and compared by the database's clock, so the servers' own clocks don't matter. With a
    // lease of 60, a claim made at 12:00:00 can be taken again just after 12:01:00. The state
    // stays 0 until Decide.
    Result r =
        Run("UPDATE submissions SET lease_until = now() + make_interval(secs => $1::int) WHERE id = ("
            "SELECT id FROM submissions WHERE state = 0 AND (lease_until IS NULL OR lease_until < now()) "
            "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, recording",
            {{std::to_string(lease.count())}});
    if (r.Rows() == 0) return std::nullopt;
    return Claim{r.Int(0, 0), r.Bytes(0, 1)};
  }

  void Decide(int64_t id, const Verdict& v, std::string_view version) override {
    std::lock_guard lock(mutex_);
    // Outside the try, since a BEGIN that fails leaves nothing to roll back.
    Run("BEGIN", {});
    try {
      const std::string sid = std::to_string(id);
      // The condition on state 0 lets only the first verdict through; a later one matches no row
      // and commits nothing. The lease isn't looked at, so a verdict that comes after its expiry
      // still counts if it is the first. The numbers 1 and 2 must match Verified and Refused in
      // SubmissionState.
      Result u =
          Run("UPDATE submissions SET state = $1::smallint, reason = $2 WHERE id = $3 AND state = 0 "
              "RETURNING name",
              {{v.verified ? "1" : "2"}, {v.verified ? std::string() : v.reason}, {sid}});
      if (u.Rows() == 1 && v.verified) {
        const std::string submitted = u.Str(0, 0);
        int game = 0;
        for (const PlayedGame& g : v.games)
          Run("INSERT INTO entries (submission, game, name, points, level, won, end_frame, content, version) "
              "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
              {{sid},
               {std::to_string(++game)},
               {EntryName(g, submitted)},
               {std::to_string(g.points)},
               {std::to_string(g.level)},
               {g.won ? "true" : "false"},
               {std::to_string(g.endFrame)},
               {v.content},
               {std::string(version)}});
      }
      Run("COMMIT", {});
    } catch (...) {
      // Sent directly rather than through Run, which could throw and replace the error being
      // passed on.
      PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  std::optional<SubmissionStatus> Status(int64_t id) override {
    std::lock_guard lock(mutex_);
    const std::string sid = std::to_string(id);
    Result q = Run("SELECT state, reason FROM submissions WHERE id = $1", {{sid}});
    if (q.Rows() == 0) return std::nullopt;
    SubmissionStatus s;
    s.state = static_cast<SubmissionState>(q.Int(0, 0));
    s.reason = q.Str(0, 1);
    // A queued or refused submission has no entries, so its points and rank stay 0.
    if (s.state != SubmissionState::Verified) return s;
    Result best = Run(
        "SELECT e.points, e.level, e.won, (SELECT count(*) FROM entries o WHERE o.content = e.content AND "
        "o.version = e.version AND o.points > e.points) FROM entries e WHERE e.submission = $1 "
        "ORDER BY e.points DESC, e.game LIMIT 1",
        {{sid}});
    if (best.Rows() == 0) return s;
    s.points = static_cast<uint32_t>(best.Int(0, 0));
    s.level = static_cast<int>(best.Int(0, 1));
    s.won = best.Bool(0, 2);
    // The query counts the entries of the same content and version with strictly more points, so
    // equal scores share a rank. On a board of 500, 300, 300 and 100, both 300s are second and the
    // 100 is fourth.
    s.rank = best.Int(0, 3) + 1;
    return s;
  }

  std::optional<std::string> Recording(int64_t id) override {
    std::lock_guard lock(mutex_);
    Result q = Run("SELECT recording FROM submissions WHERE id = $1", {{std::to_string(id)}});
    if (q.Rows() == 0) return std::nullopt;
    return q.Bytes(0, 0);
  }

  std::vector<BoardKey> Boards() override {
    std::lock_guard lock(mutex_);
    Result q = Run("SELECT DISTINCT content, version FROM entries ORDER BY version DESC, content", {});
    std::vector<BoardKey> boards;
    for (int i = 0; i < q.Rows(); ++i) boards.push_back({q.Str(i, 0), q.Str(i, 1)});
    return boards;
  }

  std::vector<BoardEntry> Top(const BoardKey& board, int limit) override {
    std::lock_guard lock(mutex_);
    // Equal points are ordered by the earlier verification, then by the lower id, which keeps the
    // order stable between calls.
    Result q =
        Run("SELECT submission, name, points, level, won, to_char(verified_at AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD HH24:MI') FROM entries WHERE content = $1 AND version = $2 "
            "ORDER BY points DESC, verified_at, id LIMIT $3",
            {{board.content}, {board.version}, {std::to_string(limit)}});
    std::vector<BoardEntry> top;
    for (int i = 0; i < q.Rows(); ++i)
      top.push_back({q.Int(i, 0), q.Str(i, 1), static_cast<uint32_t>(q.Int(i, 2)),
                     static_cast<int>(q.Int(i, 3)), q.Bool(i, 4), q.Str(i, 5), board.content, board.version});
    return top;
  }

  int64_t Count(SubmissionState state) override {
    std::lock_guard lock(mutex_);
    // Queued submissions that are out on a lease are counted too, because claiming doesn't change
    // the state.
    Result q = Run("SELECT count(*) FROM submissions WHERE state = $1::smallint",
                   {{std::to_string(static_cast<int>(state))}});
    return q.Int(0, 0);
  }

 private:
  Result Run(const char* sql, const std::vector<Param>& params) {
    // PQstatus knows only of a loss libpq has already met: the call that meets it throws, and the
    // next one reconnects here.
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      // These pointers reach into params, which outlives the call below.
      values.push_back(p.value.c_str());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    // No parameter types are given, so the server infers them, helped by casts such as
    // $1::smallint. The final 0 asks for text results, which the readers of Result depend on.
    Result r(PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                          formats.data(), 0));
    const ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_));
    return r;
  }

  void Migrate() {
    Run("BEGIN", {});
    try {
      // Two servers started at once take their turns at the schema.
      Run("SELECT pg_advisory_xact_lock(7413060)", {});
      Run("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)", {});
      // Read after the lock is held, so a server that had to wait sees what the other one has just
      // applied. An empty table counts as version 0.
      Result have = Run("SELECT coalesce(max(version), 0) FROM schema_migrations", {});
      for (const Migration& m : PostgresMigrations()) {
        // A database at version 2 skips migrations 1 and 2 and runs 3.
        if (m.version <= have.Int(0, 0)) continue;
        const std::string sql(m.sql);
        // PQexec takes several statements in one string, which PQexecParams refuses. The status is
        // that of the last one, so a migration must not end in a statement that returns rows.
        PGresult* r = PQexec(conn_, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw StoreError(std::string("postgresql: ") + PQerrorMessage(conn_));
        Run("INSERT INTO schema_migrations (version) VALUES ($1)", {{std::to_string(m.version)}});
      }
      Run("COMMIT", {});
    } catch (...) {
      PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  PGconn* conn_ = nullptr;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

}  // namespace kal
