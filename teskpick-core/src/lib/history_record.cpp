// Recording a capture: the one write path of the clipboard recorder, in a single
// transaction.
#include <optional>
#include <string>
#include <vector>

#include "history_store.hpp"
#include "sqlite_statements.hpp"
#include "write_transaction.hpp"

namespace teskpick {
namespace {

// Bound without a copy: the text must outlive the statement's last step.
std::expected<void, StoreError> bind_text(sqlite3* connection, sqlite3_stmt* statement, int index,
                                          std::string_view text) {
  const int rc =
      sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return {};
}

std::expected<void, StoreError> bind_optional_text(sqlite3* connection, sqlite3_stmt* statement,
                                                   int index,
                                                   const std::optional<std::string>& text) {
  if (text) return bind_text(connection, statement, index, *text);
  const int rc = sqlite3_bind_null(statement, index);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return {};
}

std::expected<std::optional<std::int64_t>, StoreError> newest_other_timestamp(
    sqlite3* connection, const std::string& content_hash) {
  auto statement =
      prepare(connection, "SELECT max(timestamp) FROM history WHERE content_hash <> ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = bind_text(connection, statement->get(), 1, content_hash); !bound) {
    return std::unexpected(bound.error());
  }
  const int rc = sqlite3_step(statement->get());
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  if (sqlite3_column_type(statement->get(), 0) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement->get(), 0);
}

std::expected<void, StoreError> upsert(sqlite3* connection, const NewEntry& entry,
                                       std::int64_t timestamp) {
  auto statement =
      prepare(connection,
              "INSERT INTO history (timestamp, mime_type, content, image_path, "
              "content_hash) VALUES (?1, ?2, ?3, ?4, ?5)\n"
              "ON CONFLICT (content_hash) DO UPDATE SET timestamp = excluded.timestamp");
  if (!statement) return std::unexpected(statement.error());
  sqlite3_stmt* raw = statement->get();
  int rc = sqlite3_bind_int64(raw, 1, timestamp);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  if (auto bound = bind_text(connection, raw, 2, entry.mime_type); !bound) return bound;
  if (auto bound = bind_optional_text(connection, raw, 3, entry.content); !bound) return bound;
  if (auto bound = bind_optional_text(connection, raw, 4, entry.image_path); !bound) return bound;
  if (auto bound = bind_text(connection, raw, 5, entry.content_hash); !bound) return bound;
  return run_to_completion(connection, raw);
}

// Deletes the rows beyond the newest `keep` and returns the image paths they named.
std::expected<std::vector<std::string>, StoreError> drop_beyond(sqlite3* connection,
                                                                std::int64_t keep) {
  auto statement =
      prepare_with_id(connection,
                      "DELETE FROM history WHERE id NOT IN (SELECT id FROM history "
                      "ORDER BY timestamp DESC, id DESC LIMIT ?1) RETURNING image_path",
                      keep);
  if (!statement) return std::unexpected(statement.error());
  return returned_image_paths(connection, statement->get());
}

}  // namespace

std::expected<RecordResult, StoreError> HistoryStore::record(const NewEntry& entry,
                                                             std::int64_t now,
                                                             std::int64_t max_items) {
  sqlite3* connection = connection_.get();
  auto transaction = begin_write(connection);
  if (!transaction) return std::unexpected(transaction.error());

  auto newest_other = newest_other_timestamp(connection, entry.content_hash);
  if (!newest_other) return std::unexpected(newest_other.error());
  const std::int64_t timestamp = capture_timestamp(now, *newest_other);
  if (auto stored = upsert(connection, entry, timestamp); !stored) {
    return std::unexpected(stored.error());
  }
  auto dropped = drop_beyond(connection, max_items);
  if (!dropped) return std::unexpected(dropped.error());

  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(committed.error());
  }
  return RecordResult{timestamp, std::move(*dropped)};
}

}  // namespace teskpick
