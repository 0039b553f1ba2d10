#include "history_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base_dirs.hpp"
#include "utf8.hpp"

namespace teskpick {
namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;  // 0x8046
constexpr int kBusyTimeoutMs = 5000;

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS history (\n"
    "                id           INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                timestamp    INTEGER NOT NULL,\n"
    "                mime_type    TEXT NOT NULL,\n"
    "                content      TEXT,\n"
    "                image_path   TEXT,\n"
    "                content_hash TEXT NOT NULL UNIQUE\n"
    "            );\n"
    "            CREATE INDEX IF NOT EXISTS history_ts ON history(timestamp DESC);";

constexpr std::string_view kRecent =
    "SELECT id, timestamp, mime_type, content, image_path, content_hash\n"
    "             FROM history ORDER BY timestamp DESC LIMIT ?1";

StoreError sqlite_error(sqlite3* connection, int code) {
  const char* message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
  return StoreError{SqliteFailure{code & 0xff, code, message ? message : ""}};
}

std::expected<Statement, StoreError> prepare(sqlite3* connection, std::string_view sql,
                                             const char** tail = nullptr) {
  sqlite3_stmt* raw = nullptr;
  const int rc =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return statement;
}

std::expected<void, StoreError> run_to_completion(sqlite3* connection, sqlite3_stmt* statement) {
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  }
}

std::expected<void, StoreError> run_script(sqlite3* connection, std::string_view script) {
  const char* cursor = script.data();
  const char* const end = script.data() + script.size();
  while (cursor < end) {
    const char* tail = nullptr;
    auto statement = prepare(connection, std::string_view(cursor, end - cursor), &tail);
    if (!statement) return std::unexpected(statement.error());
    cursor = tail;
    if (!*statement) break;  // only white space or comments were left
    if (auto done = run_to_completion(connection, statement->get()); !done) return done;
  }
  return {};
}

std::expected<Statement, StoreError> prepare_with_id(sqlite3* connection, std::string_view sql,
                                                     std::int64_t value) {
  auto statement = prepare(connection, sql);
  if (!statement) return statement;
  const int rc = sqlite3_bind_int64(statement->get(), 1, value);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return statement;
}

// Column readers: each accepts exactly the storage classes its field allows.
std::expected<std::int64_t, StoreError> read_integer(sqlite3_stmt* row, int column) {
  const int type = sqlite3_column_type(row, column);
  if (type != SQLITE_INTEGER) {
    return std::unexpected(
        StoreError{MappingFailure{column, sqlite3_column_name(row, column), type}});
  }
  return sqlite3_column_int64(row, column);
}

std::expected<std::optional<std::string>, StoreError> read_optional_text(sqlite3_stmt* row,
                                                                         int column) {
  const int type = sqlite3_column_type(row, column);
  if (type == SQLITE_NULL) return std::optional<std::string>{};
  if (type != SQLITE_TEXT) {
    return std::unexpected(
        StoreError{MappingFailure{column, sqlite3_column_name(row, column), type}});
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
  if (!tesk::is_valid_utf8(text)) {
    return std::unexpected(StoreError{DecodeFailure{column, "invalid UTF-8"}});
  }
  return std::optional<std::string>(std::move(text));
}

std::expected<std::string, StoreError> read_text(sqlite3_stmt* row, int column) {
  auto text = read_optional_text(row, column);
  if (!text) return std::unexpected(text.error());
  if (!*text) {
    return std::unexpected(
        StoreError{MappingFailure{column, sqlite3_column_name(row, column), SQLITE_NULL}});
  }
  return std::move(**text);
}

std::expected<ClipEntry, StoreError> read_entry(sqlite3_stmt* row) {
  ClipEntry entry;
  auto id = read_integer(row, 0);
  if (!id) return std::unexpected(id.error());
  auto timestamp = read_integer(row, 1);
  if (!timestamp) return std::unexpected(timestamp.error());
  auto mime_type = read_text(row, 2);
  if (!mime_type) return std::unexpected(mime_type.error());
  auto content = read_optional_text(row, 3);
  if (!content) return std::unexpected(content.error());
  auto image_path = read_optional_text(row, 4);
  if (!image_path) return std::unexpected(image_path.error());
  auto content_hash = read_text(row, 5);
  if (!content_hash) return std::unexpected(content_hash.error());
  return ClipEntry{*id,
                   *timestamp,
                   std::move(*mime_type),
                   std::move(*content),
                   std::move(*image_path),
                   std::move(*content_hash)};
}

std::expected<std::optional<std::string>, StoreError> image_path_of(sqlite3* connection,
                                                                    std::int64_t id) {
  auto statement = prepare_with_id(connection, "SELECT image_path FROM history WHERE id = ?1", id);
  if (!statement) return std::unexpected(statement.error());
  const int rc = sqlite3_step(statement->get());
  if (rc == SQLITE_DONE) return std::unexpected(StoreError{NoRow{}});
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  return read_optional_text(statement->get(), 0);
}

// An open write transaction, rolled back unless it was committed. BEGIN IMMEDIATE takes
// the write lock at once (waiting out the busy timeout), so the reads inside it see
// exactly the rows its writes act on.
struct Rollback {
  void operator()(sqlite3* connection) const {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};
using WriteTransaction = std::unique_ptr<sqlite3, Rollback>;

std::expected<void, StoreError> execute(sqlite3* connection, const char* sql) {
  const int rc = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return {};
}

std::expected<WriteTransaction, StoreError> begin_write(sqlite3* connection) {
  if (auto begun = execute(connection, "BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(begun.error());
  }
  return WriteTransaction(connection);
}

std::expected<void, StoreError> commit(WriteTransaction& transaction) {
  if (auto done = execute(transaction.get(), "COMMIT"); !done) return done;
  transaction.release();
  return {};
}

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
  std::vector<std::string> image_paths;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) return image_paths;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    if (sqlite3_column_type(statement->get(), 0) == SQLITE_NULL) continue;
    // A path is bytes: taken as stored, whatever its encoding.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement->get(), 0));
    const int size = sqlite3_column_bytes(statement->get(), 0);
    if (size > 0) image_paths.emplace_back(bytes, static_cast<std::size_t>(size));
  }
}

}  // namespace

std::string history_dir_for(const std::optional<std::string>& data_home) {
  // Without a data directory there is no home directory either (the data directory
  // falls back to it), so the literal stands in for both.
  return tesk::join_path(data_home.value_or("/root/.local/share"), "teskpick");
}

std::string history_dir() { return history_dir_for(tesk::data_home()); }

std::expected<HistoryStore, StoreError> HistoryStore::open() {
  const std::string directory = history_dir();
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  const std::string path = tesk::join_path(directory, "history.db");

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  Connection connection(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));
  rc = sqlite3_extended_result_codes(connection.get(), 1);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));
  rc = sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));

  if (auto schema = run_script(connection.get(), kSchema); !schema) {
    return std::unexpected(schema.error());
  }
  if (::access(path.c_str(), F_OK) == 0) ::chmod(path.c_str(), 0600);  // failure ignored
  return HistoryStore(std::move(connection));
}

std::expected<std::vector<ClipEntry>, StoreError> HistoryStore::recent(std::int64_t limit) {
  auto statement = prepare_with_id(connection_.get(), kRecent, limit);
  if (!statement) return std::unexpected(statement.error());
  std::vector<ClipEntry> entries;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) return entries;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection_.get(), rc));
    auto entry = read_entry(statement->get());
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
}

std::expected<void, StoreError> HistoryStore::delete_entry(std::int64_t id) {
  // A failed lookup only means no file to remove; the row is deleted all the same.
  const auto image_path = image_path_of(connection_.get(), id);

  auto statement = prepare_with_id(connection_.get(), "DELETE FROM history WHERE id = ?1", id);
  if (!statement) return std::unexpected(statement.error());
  if (auto done = run_to_completion(connection_.get(), statement->get()); !done) return done;

  if (image_path && *image_path) {
    ::unlink(image_path->value().c_str());  // never a directory; a missing file is fine
  }
  return {};
}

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
