// Clearing the whole history: what people do after copying a secret.
#include "history_store.hpp"
#include "pins.hpp"
#include "sqlite_statements.hpp"

namespace teskpick {

std::expected<ClearResult, StoreError> HistoryStore::clear(const WriteTransaction& transaction,
                                                           bool with_pinned) {
  sqlite3* connection = transaction.get();
  if (auto table = ensure_pins_table(); !table) return std::unexpected(table.error());
  // Inside the caller's transaction, not the statement's implicit one: that would commit
  // the delete even when reading the returned paths fails half-way, and files that no
  // row names any more would stay behind for good.
  auto statement =
      prepare(connection, with_pinned ? std::string("DELETE FROM history RETURNING image_path")
                                      : std::string("DELETE FROM history WHERE ") + kUnpinned +
                                            " RETURNING image_path");
  if (!statement) return std::unexpected(statement.error());
  auto image_paths = returned_image_paths(connection, statement->get());
  if (!image_paths) return std::unexpected(image_paths.error());
  const std::int64_t removed = sqlite3_changes64(connection);
  statement->reset();

  auto left =
      prepare(connection, with_pinned ? "DELETE FROM pins" : "SELECT count(*) FROM history");
  if (!left) return std::unexpected(left.error());
  std::int64_t kept = 0;
  const int rc = sqlite3_step(left->get());
  if (rc == SQLITE_ROW) {
    kept = sqlite3_column_int64(left->get(), 0);
  } else if (rc != SQLITE_DONE) {
    return std::unexpected(sqlite_error(connection, rc));
  }
  return ClearResult{removed, kept, std::move(*image_paths)};
}

}  // namespace teskpick
