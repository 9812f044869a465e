/*
 * Holds the board's schema twice, once in each database's own SQL, with the same tables, columns
 * and version numbers. Submissions are both the recordings and the work queue, and entries are the
 * games found in them. The unique digest keeps a recording from being queued twice under the same
 * digest, and the unique pair of submission and game keeps a verdict from adding a game twice.
 */
#include "board/migrations.h"

namespace kal {

namespace {

// state: 0 queued, 1 verified, 2 refused. A lease is the time (seconds since 1970) until which a
// server's claim holds.
constexpr Migration kSqlite[] = {
    {1, R"(
CREATE TABLE submissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  digest TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  recording BLOB NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  lease_until INTEGER NOT NULL DEFAULT 0,
  submitted_at INTEGER NOT NULL
);
CREATE INDEX submissions_queue ON submissions (state, id);
CREATE TABLE entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  submission INTEGER NOT NULL REFERENCES submissions (id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  points INTEGER NOT NULL,
  level INTEGER NOT NULL,
  won INTEGER NOT NULL,
  end_frame INTEGER NOT NULL,
  content TEXT NOT NULL,
  version TEXT NOT NULL,
  verified_at INTEGER NOT NULL,
  UNIQUE (submission, game)
);
CREATE INDEX entries_board ON entries (content, version, points DESC);
)"},
};

// Unlike SQLite, where times are integers the insert must supply, submitted_at and verified_at
// fill themselves in here. An unclaimed submission has a null lease_until, where SQLite has 0, so
// a query on leases has to allow for null.
constexpr Migration kPostgres[] = {
    {1, R"(
CREATE TABLE submissions (
  id BIGSERIAL PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  recording BYTEA NOT NULL,
  state SMALLINT NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  lease_until TIMESTAMPTZ,
  submitted_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX submissions_queue ON submissions (state, id);
CREATE TABLE entries (
  id BIGSERIAL PRIMARY KEY,
  submission BIGINT NOT NULL REFERENCES submissions (id),
  game INTEGER NOT NULL,
  name TEXT NOT NULL,
  points BIGINT NOT NULL,
  level INTEGER NOT NULL,
  won BOOLEAN NOT NULL,
  end_frame BIGINT NOT NULL,
  content TEXT NOT NULL,
  version TEXT NOT NULL,
  verified_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  UNIQUE (submission, game)
);
CREATE INDEX entries_board ON entries (content, version, points DESC);
)"},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and the caller frees nothing.
std::span<const Migration> SqliteMigrations() {
  return kSqlite;
}

std::span<const Migration> PostgresMigrations() {
  return kPostgres;
}

}  // namespace kal
