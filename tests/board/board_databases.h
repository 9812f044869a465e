// The databases the board's tests run on: a fresh SQLite file, and a fresh database on the
// PostgreSQL cluster that ./test.sh starts (KALDREON_TEST_POSTGRES holds its URL; without it the
// PostgreSQL cases are skipped, saying so).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace kal::test {

inline const char* PostgresUrl() {
  const char* url = std::getenv("KALDREON_TEST_POSTGRES");
  return url && *url ? url : nullptr;
}

// A database of its own on the test cluster, as a connection string; empty when it could not be
// made (the failure is reported).
inline std::string FreshPostgresDatabase() {
  static std::atomic<int> made{0};
  const std::string name = "board_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  PGconn* c = PQconnectdb(PostgresUrl());
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot reach the test cluster: " << PQerrorMessage(c);
    PQfinish(c);
    return {};
  }
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  // The same server and user, the new database: the URL's own keywords, dbname replaced.
  std::string conninfo;
  if (PQconninfoOption* opts = PQconninfoParse(PostgresUrl(), nullptr)) {
    for (PQconninfoOption* o = opts; o->keyword; ++o)
      if (o->val && std::string(o->keyword) != "dbname")
        conninfo += std::string(o->keyword) + "='" + o->val + "' ";
    PQconninfoFree(opts);
  }
  PQfinish(c);
  if (!ok) {
    ADD_FAILURE() << "cannot make a database on the test cluster";
    return {};
  }
  return conninfo + "dbname=" + name;
}

}  // namespace kal::test
