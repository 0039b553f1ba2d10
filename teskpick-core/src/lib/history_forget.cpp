// Forgetting the entry that a password manager cleared from the clipboard.
#include "history_store.hpp"
#include "image_folder.hpp"
#include "pins.hpp"
#include "sqlite_statements.hpp"

namespace teskpick {

std::expected<bool, StoreError> HistoryStore::forget_newest(const std::string& content_hash,
                                                            std::int64_t recorded_after) {
  // One statement: the newest row is the one looked at and the one removed, whatever
  // another recorder does meanwhile.
  return forget(content_hash, recorded_after,
                "id = (SELECT id FROM history ORDER BY timestamp DESC, id DESC LIMIT 1)");
}

std::expected<bool, StoreError> HistoryStore::forget_entry(const std::string& content_hash,
                                                           std::int64_t recorded_after) {
  // A watcher sees the clearing of the very copy it recorded, even when another copy
  // (of the other selection, or by another recorder) came in between.
  return forget(content_hash, recorded_after, "1");
}

std::expected<bool, StoreError> HistoryStore::forget(const std::string& content_hash,
                                                     std::int64_t recorded_after,
                                                     const char* which_row) {
  auto transaction = begin_write();
  if (!transaction) return std::unexpected(transaction.error());
  sqlite3* connection = connection_.get();
  if (auto table = ensure_pins_table(); !table) return std::unexpected(table.error());
  auto statement = prepare(connection, std::string("DELETE FROM history WHERE ") + which_row +
                                           " AND content_hash = ?1 AND timestamp > ?2 AND " +
                                           kUnpinned + " RETURNING image_path");
  if (!statement) return std::unexpected(statement.error());
  int rc = sqlite3_bind_text64(statement->get(), 1, content_hash.data(), content_hash.size(),
                               SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(statement->get(), 2, recorded_after);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  auto image_paths = returned_image_paths(connection, statement->get());
  if (!image_paths) return std::unexpected(image_paths.error());
  const bool forgotten = sqlite3_changes64(connection) > 0;
  statement->reset();
  if (auto committed = commit(*transaction); !committed) return std::unexpected(committed.error());
  remove_unnamed_images(*this, *image_paths);
  return forgotten;
}

}  // namespace teskpick
