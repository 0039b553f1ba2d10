#include "read_transaction.hpp"

#include "sqlite_statements.hpp"

namespace teskpick {

std::expected<ReadTransaction, StoreError> begin_read(sqlite3* connection) {
  const int rc = sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return ReadTransaction(connection);
}

}  // namespace teskpick
