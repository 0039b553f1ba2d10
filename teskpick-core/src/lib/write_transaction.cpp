/*
 * Opens and commits transactions on a connection, through a handle whose deleter rolls back what
 * was not committed.
 */
#include "write_transaction.hpp"

#include "sqlite_statements.hpp"

namespace teskpick {
namespace {

std::expected<void, StoreError> execute(sqlite3* connection, const char* sql) {
  const int rc = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return {};
}

}  // namespace

std::expected<WriteTransaction, StoreError> begin_write(sqlite3* connection) {
  if (auto begun = execute(connection, "BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(begun.error());
  }
  return WriteTransaction(connection);
}

std::expected<void, StoreError> commit(WriteTransaction& transaction) {
  // After a failed commit the handle keeps its connection, so the rollback still runs when it is
  // destroyed.
  if (auto done = execute(transaction.get(), "COMMIT"); !done) return done;
  // Without this, the deleter would send a ROLLBACK after the commit.
  transaction.release();
  return {};
}

}  // namespace teskpick
