// Clearing the whole history: what people do after copying a secret.
#include "history_store.hpp"
#include "sqlite_statements.hpp"

namespace teskpick {

std::expected<ClearResult, StoreError> HistoryStore::clear(const WriteTransaction& transaction) {
  sqlite3* connection = transaction.get();
  // Inside the caller's transaction, not the statement's implicit one: that would commit
  // the delete even when reading the returned paths fails half-way, and files that no
  // row names any more would stay behind for good.
  auto statement = prepare(connection, "DELETE FROM history RETURNING image_path");
  if (!statement) return std::unexpected(statement.error());
  auto image_paths = returned_image_paths(connection, statement->get());
  if (!image_paths) return std::unexpected(image_paths.error());
  const std::int64_t removed = sqlite3_changes64(connection);
  return ClearResult{removed, std::move(*image_paths)};
}

}  // namespace teskpick
