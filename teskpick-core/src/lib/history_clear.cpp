// Clearing the whole history: what people do after copying a secret.
#include "history_store.hpp"
#include "sqlite_statements.hpp"
#include "write_transaction.hpp"

namespace teskpick {

std::expected<ClearResult, StoreError> HistoryStore::clear() {
  sqlite3* connection = connection_.get();
  // In a transaction of its own, not the statement's implicit one: that would commit
  // the delete even when reading the returned paths fails half-way, and files that no
  // row names any more would stay behind for good.
  auto transaction = begin_write(connection);
  if (!transaction) return std::unexpected(transaction.error());

  auto statement = prepare(connection, "DELETE FROM history RETURNING image_path");
  if (!statement) return std::unexpected(statement.error());
  auto image_paths = returned_image_paths(connection, statement->get());
  if (!image_paths) return std::unexpected(image_paths.error());
  const std::int64_t removed = sqlite3_changes64(connection);
  statement->reset();

  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(committed.error());
  }
  return ClearResult{removed, std::move(*image_paths)};
}

}  // namespace teskpick
