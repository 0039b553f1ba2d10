// Recording a capture: the one write path of the clipboard recorder, inside the
// transaction that the recorder holds around it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history_store.hpp"
#include "pins.hpp"
#include "sqlite_statements.hpp"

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

// Rows dated after `now` come from a clock that ran ahead (a fault, a bad time step).
// Left there, they would list above every later copy for as long as the clock takes to
// catch up, and give their age to nothing else. Brought back to `now`, they list below
// the new row, whose id is higher, and age from here on. The newest end of the
// history_ts index answers: nothing is read when no row lies ahead, as almost always.
std::expected<void, StoreError> bring_back_future_rows(sqlite3* connection, std::int64_t now) {
  auto statement =
      prepare_with_id(connection, "UPDATE history SET timestamp = ?1 WHERE timestamp > ?1", now);
  if (!statement) return std::unexpected(statement.error());
  return run_to_completion(connection, statement->get());
}

// A content copied again gives up its row for a new one: only a new id lists it above
// the copies made in the same second. Its pin, kept by content hash, stays. The image
// path the old row named, if any.
std::expected<std::optional<std::string>, StoreError> remove_same_content(
    sqlite3* connection, const std::string& content_hash) {
  auto statement =
      prepare(connection, "DELETE FROM history WHERE content_hash = ?1 RETURNING image_path");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = bind_text(connection, statement->get(), 1, content_hash); !bound) {
    return std::unexpected(bound.error());
  }
  auto paths = returned_image_paths(connection, statement->get());
  if (!paths) return std::unexpected(paths.error());
  if (paths->empty()) return std::nullopt;
  return std::move(paths->front());
}

// The pin of a content that has no row: an older picker could pin an entry that had
// just gone. Left there, it would pin this content again as it comes back.
std::expected<void, StoreError> forget_stray_pin(sqlite3* connection,
                                                 const std::string& content_hash) {
  auto statement = prepare(connection,
                           "DELETE FROM pins WHERE content_hash = ?1 AND NOT EXISTS "
                           "(SELECT 1 FROM history WHERE content_hash = ?1)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = bind_text(connection, statement->get(), 1, content_hash); !bound) return bound;
  return run_to_completion(connection, statement->get());
}

std::expected<void, StoreError> insert(sqlite3* connection, const NewEntry& entry,
                                       std::int64_t timestamp) {
  auto statement = prepare(connection,
                           "INSERT INTO history (timestamp, mime_type, content, image_path, "
                           "content_hash) VALUES (?1, ?2, ?3, ?4, ?5)");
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

std::expected<std::int64_t, StoreError> single_integer(sqlite3* connection,
                                                       sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  return sqlite3_column_int64(statement, 0);
}

// How many unpinned rows lie beyond the newest `keep` of them. Ids are distinct
// integers, so the table holds at most max(id) - min(id) + 1 rows: two lookups in the
// rowid tree settle most copies below the limit. Only when that bound exceeds it are
// the rows counted, which reads the pages of the smallest index, not the rows, and,
// when there are more than `keep`, the pinned ones among them: a lookup in the
// content_hash index per pin.
std::expected<std::int64_t, StoreError> rows_beyond(sqlite3* connection, std::int64_t keep) {
  auto bound = prepare_with_id(connection,
                               "SELECT coalesce((SELECT max(id) FROM history) - "
                               "(SELECT min(id) FROM history) >= ?1, 0)",
                               keep);
  if (!bound) return std::unexpected(bound.error());
  auto may_exceed = single_integer(connection, bound->get());
  if (!may_exceed || *may_exceed == 0) return may_exceed;

  // Nothing but count(*) in the statement, or SQLite walks the index row by row.
  auto count = prepare(connection, "SELECT count(*) FROM history");
  if (!count) return std::unexpected(count.error());
  auto rows = single_integer(connection, count->get());
  if (!rows) return rows;
  if (*rows <= keep) return 0;
  // Driven by the pins, each looked up in the history. Written as content_hash IN
  // (SELECT content_hash FROM history), it would walk the whole content_hash index.
  auto pinned_count = prepare(connection,
                              "SELECT count(*) FROM pins WHERE EXISTS (SELECT 1 FROM history "
                              "WHERE history.content_hash = pins.content_hash)");
  if (!pinned_count) return std::unexpected(pinned_count.error());
  auto pinned = single_integer(connection, pinned_count->get());
  if (!pinned) return pinned;
  return std::max<std::int64_t>(*rows - *pinned - keep, 0);
}

// Deletes the `count` oldest unpinned rows, read from the old end of the history_ts
// index, past the pinned rows there, and returns the image paths they named. Of rows
// with equal timestamps the older id goes first. The index is named: with the pins
// filter and the id after the timestamp, SQLite would rather read and sort the whole
// table. HistoryStore::open makes the index.
std::expected<std::vector<std::string>, StoreError> drop_oldest(sqlite3* connection,
                                                                std::int64_t count) {
  auto statement =
      prepare_with_id(connection,
                      std::string("DELETE FROM history WHERE id IN (SELECT id FROM "
                                  "history INDEXED BY history_ts WHERE ") +
                          kUnpinned + " ORDER BY timestamp, id LIMIT ?1) RETURNING image_path",
                      count);
  if (!statement) return std::unexpected(statement.error());
  return returned_image_paths(connection, statement->get());
}

// Deletes every row beyond the newest `keep` and returns the image paths they named.
// Past the count, the cost follows the rows dropped, not the rows kept.
std::expected<std::vector<std::string>, StoreError> drop_beyond(sqlite3* connection,
                                                                std::int64_t keep) {
  auto excess = rows_beyond(connection, keep);
  if (!excess) return std::unexpected(excess.error());
  if (*excess == 0) return std::vector<std::string>{};
  return drop_oldest(connection, *excess);
}

}  // namespace

std::expected<RecordResult, StoreError> HistoryStore::record(const WriteTransaction& transaction,
                                                             const NewEntry& entry,
                                                             std::int64_t now,
                                                             std::int64_t max_items) {
  sqlite3* connection = transaction.get();
  if (auto table = ensure_pins_table(); !table) return std::unexpected(table.error());
  if (auto back = bring_back_future_rows(connection, now); !back) {
    return std::unexpected(back.error());
  }
  if (auto stray = forget_stray_pin(connection, entry.content_hash); !stray) {
    return std::unexpected(stray.error());
  }
  auto replaced = remove_same_content(connection, entry.content_hash);
  if (!replaced) return std::unexpected(replaced.error());
  if (auto stored = insert(connection, entry, now); !stored) return std::unexpected(stored.error());
  // Read before anything else inserts on this connection.
  const std::int64_t id = sqlite3_last_insert_rowid(connection);
  auto dropped = drop_beyond(connection, max_items);
  if (!dropped) return std::unexpected(dropped.error());
  // A file that the old row named and the new one does not (the images folder moved) is
  // named by no row now, like those of the dropped rows.
  if (*replaced && *replaced != entry.image_path) dropped->push_back(std::move(**replaced));
  return RecordResult{now, id, std::move(*dropped)};
}

std::expected<std::vector<std::string>, StoreError> HistoryStore::expire(
    const WriteTransaction& transaction, std::int64_t before) {
  sqlite3* connection = transaction.get();
  if (auto table = ensure_pins_table(); !table) return std::unexpected(table.error());
  // From the old end of the history_ts index to `before`: the cost follows the rows that
  // go (and the pinned ones among the oldest), not the rows kept.
  auto statement = prepare_with_id(connection,
                                   std::string("DELETE FROM history WHERE timestamp < ?1 AND ") +
                                       kUnpinned + " RETURNING image_path",
                                   before);
  if (!statement) return std::unexpected(statement.error());
  return returned_image_paths(connection, statement->get());
}

std::expected<WriteTransaction, StoreError> HistoryStore::begin_write() {
  return teskpick::begin_write(connection_.get());
}

std::expected<bool, StoreError> HistoryStore::names_image(const WriteTransaction& transaction,
                                                          const std::string& path) {
  sqlite3* connection = transaction.get();
  // Only image rows have a path, so the index holds only them.
  if (const int rc = sqlite3_exec(connection,
                                  "CREATE INDEX IF NOT EXISTS history_image_path ON "
                                  "history(image_path) WHERE image_path IS NOT NULL",
                                  nullptr, nullptr, nullptr);
      rc != SQLITE_OK) {
    return std::unexpected(sqlite_error(connection, rc));
  }
  auto statement =
      prepare(connection, "SELECT EXISTS (SELECT 1 FROM history WHERE image_path = ?1)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = bind_text(connection, statement->get(), 1, path); !bound) {
    return std::unexpected(bound.error());
  }
  const int rc = sqlite3_step(statement->get());
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  return sqlite3_column_int(statement->get(), 0) != 0;
}

}  // namespace teskpick
