// The board's schema, as the steps that built it: each database applies the steps it has not yet
// applied, in order, and notes each in schema_migrations. A step is never changed once released;
// a change to the schema is a new step.
#pragma once

#include <span>
#include <string_view>

namespace kal {

struct Migration {
  int version;
  std::string_view sql;
};

std::span<const Migration> SqliteMigrations();
std::span<const Migration> PostgresMigrations();

}  // namespace kal
