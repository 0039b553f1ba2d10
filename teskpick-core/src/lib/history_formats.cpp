// The other forms of a copy, kept beside its row in a table of their own.
#include <string>
#include <string_view>
#include <vector>

#include "history_store.hpp"
#include "sqlite_statements.hpp"

namespace teskpick {
namespace {

// The names of one format as one line each: no MIME type holds a line break.
constexpr char kNameSeparator = '\n';

// Written only where formats are kept, so that a history that never had any stays as it
// was. The trigger belongs to the history table: every program that deletes a row, this
// one's older versions included, takes the row's formats along without knowing of them.
constexpr const char* kFormatsSchema =
    "CREATE TABLE IF NOT EXISTS formats (entry_id INTEGER NOT NULL, position INTEGER NOT NULL, "
    "mime_types TEXT NOT NULL, data BLOB, PRIMARY KEY (entry_id, position));"
    "CREATE TRIGGER IF NOT EXISTS formats_follow_history AFTER DELETE ON history "
    "BEGIN DELETE FROM formats WHERE entry_id = OLD.id; END;";

bool storable_name(std::string_view name) {
  return !name.empty() && name.find(kNameSeparator) == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The storable names of `format`, joined; empty when none is.
std::string joined_names(const EntryFormat& format) {
  std::string joined;
  for (const std::string& name : format.mime_types) {
    if (!storable_name(name)) continue;
    if (!joined.empty()) joined += kNameSeparator;
    joined += name;
  }
  return joined;
}

std::vector<std::string> split_names(std::string_view joined) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t end = joined.find(kNameSeparator);
    names.emplace_back(joined.substr(0, end));
    if (end == std::string_view::npos) return names;
    joined.remove_prefix(end + 1);
  }
}

std::expected<bool, StoreError> has_row(sqlite3* connection, std::int64_t id) {
  auto statement =
      prepare_with_id(connection, "SELECT EXISTS (SELECT 1 FROM history WHERE id = ?1)", id);
  if (!statement) return std::unexpected(statement.error());
  const int rc = sqlite3_step(statement->get());
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  return sqlite3_column_int(statement->get(), 0) != 0;
}

std::expected<bool, StoreError> has_formats_table(sqlite3* connection) {
  auto statement = prepare(connection,
                           "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND "
                           "name = 'formats')");
  if (!statement) return std::unexpected(statement.error());
  const int rc = sqlite3_step(statement->get());
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
  return sqlite3_column_int(statement->get(), 0) != 0;
}

std::expected<EntryFormat, StoreError> read_format(sqlite3_stmt* row) {
  if (const int type = sqlite3_column_type(row, 0); type != SQLITE_TEXT) {
    return std::unexpected(StoreError{MappingFailure{0, sqlite3_column_name(row, 0), type}});
  }
  const auto* names = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
  EntryFormat format{
      split_names(std::string_view(names ? names : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(row, 0)))),
      std::nullopt};
  const int type = sqlite3_column_type(row, 1);
  if (type == SQLITE_NULL) return format;
  if (type != SQLITE_BLOB) {
    return std::unexpected(StoreError{MappingFailure{1, sqlite3_column_name(row, 1), type}});
  }
  // An empty blob comes back as a null pointer.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 1));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, 1));
  format.data = bytes ? std::string(bytes, size) : std::string();
  return format;
}

}  // namespace

std::expected<void, StoreError> HistoryStore::ensure_formats_table() {
  // Not remembered when made here: the transaction that made it may yet be rolled back.
  if (has_formats_table_) return {};
  sqlite3* connection = connection_.get();
  if (const int rc = sqlite3_exec(connection, kFormatsSchema, nullptr, nullptr, nullptr);
      rc != SQLITE_OK) {
    return std::unexpected(sqlite_error(connection, rc));
  }
  return {};
}

std::expected<void, StoreError> HistoryStore::add_formats(const WriteTransaction& transaction,
                                                          std::int64_t entry_id,
                                                          const std::vector<EntryFormat>& formats) {
  if (formats.empty()) return {};
  sqlite3* connection = transaction.get();
  auto exists = has_row(connection, entry_id);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return std::unexpected(StoreError{NoRow{}});
  if (auto table = ensure_formats_table(); !table) return table;

  auto statement = prepare(connection,
                           "INSERT INTO formats (entry_id, position, mime_types, data) "
                           "VALUES (?1, ?2, ?3, ?4)");
  if (!statement) return std::unexpected(statement.error());
  sqlite3_stmt* raw = statement->get();
  std::int64_t position = 0;
  for (const EntryFormat& format : formats) {
    const std::string names = joined_names(format);
    if (names.empty()) continue;
    sqlite3_reset(raw);
    int rc = sqlite3_bind_int64(raw, 1, entry_id);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(raw, 2, position);
    if (rc == SQLITE_OK) {
      rc = sqlite3_bind_text64(raw, 3, names.data(), names.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    // A string's data() is never null, so even empty bytes are stored as a blob, not NULL.
    if (rc == SQLITE_OK) {
      rc = format.data ? sqlite3_bind_blob64(raw, 4, format.data->data(), format.data->size(),
                                             SQLITE_STATIC)
                       : sqlite3_bind_null(raw, 4);
    }
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
    if (auto done = run_to_completion(connection, raw); !done) return done;
    ++position;
  }
  return {};
}

std::expected<std::vector<EntryFormat>, StoreError> HistoryStore::formats(std::int64_t entry_id) {
  sqlite3* connection = connection_.get();
  auto table = has_formats_table(connection);
  if (!table) return std::unexpected(table.error());
  if (!*table) return std::vector<EntryFormat>{};
  auto statement = prepare_with_id(
      connection, "SELECT mime_types, data FROM formats WHERE entry_id = ?1 ORDER BY position",
      entry_id);
  if (!statement) return std::unexpected(statement.error());
  std::vector<EntryFormat> formats;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) return formats;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    auto format = read_format(statement->get());
    if (!format) return std::unexpected(format.error());
    formats.push_back(std::move(*format));
  }
}

}  // namespace teskpick
