#include "pins.hpp"

#include "sqlite_statements.hpp"

namespace teskpick {

std::expected<void, StoreError> ensure_pins_table(sqlite3* connection) {
  auto statement = prepare(connection,
                           "CREATE TABLE IF NOT EXISTS pins (content_hash TEXT PRIMARY KEY "
                           "NOT NULL) WITHOUT ROWID");
  if (!statement) return std::unexpected(statement.error());
  return run_to_completion(connection, statement->get());
}

std::expected<std::unordered_set<std::string>, StoreError> pinned_hashes(sqlite3* connection) {
  // Preparing is what fails without the table; a history that never had a pin has none.
  auto exists =
      prepare(connection, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'pins'");
  if (!exists) return std::unexpected(exists.error());
  const int found = sqlite3_step(exists->get());
  if (found == SQLITE_DONE) return std::unordered_set<std::string>{};
  if (found != SQLITE_ROW) return std::unexpected(sqlite_error(connection, found));

  auto statement = prepare(connection, "SELECT content_hash FROM pins");
  if (!statement) return std::unexpected(statement.error());
  std::unordered_set<std::string> hashes;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) return hashes;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement->get(), 0));
    hashes.emplace(bytes ? bytes : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(statement->get(), 0)));
  }
}

}  // namespace teskpick
