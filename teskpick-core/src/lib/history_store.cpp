#include "history_store.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base_dirs.hpp"
#include "image_folder.hpp"
#include "pins.hpp"
#include "private_place.hpp"
#include "sqlite_statements.hpp"
#include "utf8.hpp"

namespace teskpick {
namespace {

// Never through a link at history.db: SQLite refuses one by itself too, after our own
// look, and a link anywhere on the path with it (path_without_links).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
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
    "             FROM history ORDER BY timestamp DESC, id DESC LIMIT ?1";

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

// What the schema script, the pins table and the formats table would make, as far as it
// is there already.
struct ExistingSchema {
  bool history_table = false;
  bool history_ts_index = false;
  bool pins_table = false;
  bool formats_table = false;
  bool formats_trigger = false;
};

// One read of sqlite_schema, which SQLite loads for the first statement anyway: when
// the history table and its index are both there, as they are at every open but the
// first, the schema script has nothing to make and is not run. Anything else (a missing
// index, an object of another type under one of these names) is left to the script,
// which makes or refuses it as it always did.
std::expected<ExistingSchema, StoreError> existing_schema(sqlite3* connection) {
  auto statement = prepare(connection,
                           "SELECT type, name FROM sqlite_schema "
                           "WHERE name IN ('history', 'history_ts', 'pins', 'formats', "
                           "'formats_follow_history')");
  if (!statement) return std::unexpected(statement.error());
  ExistingSchema schema;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) return schema;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    const auto column = [&](int index) {
      const auto* text = sqlite3_column_text(statement->get(), index);
      return std::string_view(text ? reinterpret_cast<const char*>(text) : "");
    };
    const std::string_view type = column(0);
    const std::string_view name = column(1);
    if (type == "table" && name == "history") schema.history_table = true;
    if (type == "index" && name == "history_ts") schema.history_ts_index = true;
    if (type == "table" && name == "pins") schema.pins_table = true;
    if (type == "table" && name == "formats") schema.formats_table = true;
    if (type == "trigger" && name == "formats_follow_history") schema.formats_trigger = true;
  }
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

// history.db in `directory` as SQLite is to open it, by a path without links: it refuses
// a link anywhere on the path, and the links above history.db (a home folder that is a
// link to /var/home, a data folder that the user moved elsewhere) are the user's own.
// Unresolved when the folder cannot be resolved: the opening then fails as it would.
std::string path_without_links(const std::string& directory) {
  std::error_code error;
  const auto resolved = std::filesystem::canonical(directory, error);
  return tesk::join_path(error ? directory : resolved.string(), "history.db");
}

// The files SQLite opens by their names beside history.db, as long as they are there.
constexpr std::string_view kSideFiles[] = {"-journal", "-wal", "-shm"};

// Every place of the history judged before SQLite opens any of it, so that a refused one
// is neither read nor written: the folder (made private, and made when missing), the
// images folder when it is there, history.db and its side files. Each loses its group and
// other rights; the owner's own stay as they are, so a history the user made read-only
// stays read-only.
std::expected<void, StoreError> secure_places(const std::string& directory,
                                              const std::string& path) {
  auto secured = secure_folder(directory, IfMissing::Make, AtLink::Follow)
                     .and_then([&] {
                       return secure_folder(tesk::join_path(directory, "images"), IfMissing::Leave,
                                            AtLink::Refuse);
                     })
                     .and_then([&] { return secure_file(path); });
  for (const std::string_view suffix : kSideFiles) {
    secured = secured.and_then([&] { return secure_file(path + std::string(suffix)); });
  }
  if (!secured) return std::unexpected(StoreError{secured.error()});
  return {};
}

// The entries a prepared listing gives, in its order.
std::expected<std::vector<ClipEntry>, StoreError> listed_entries(sqlite3* connection,
                                                                 sqlite3_stmt* statement) {
  std::vector<ClipEntry> entries;
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return entries;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    // A row that does not fit (another program's doing, or a damaged one) is left out
    // rather than taking every other entry of the history with it.
    if (auto entry = read_entry(statement)) entries.push_back(std::move(*entry));
  }
}

std::expected<EntrySummary, StoreError> read_summary(sqlite3_stmt* row) {
  auto id = read_integer(row, 0);
  if (!id) return std::unexpected(id.error());
  auto timestamp = read_integer(row, 1);
  if (!timestamp) return std::unexpected(timestamp.error());
  auto mime_type = read_text(row, 2);
  if (!mime_type) return std::unexpected(mime_type.error());
  return EntrySummary{*id, *timestamp, std::move(*mime_type)};
}

// The summaries a prepared listing gives, in its order; rows that do not fit left out.
std::expected<std::vector<EntrySummary>, StoreError> listed_summaries(sqlite3* connection,
                                                                      sqlite3_stmt* statement) {
  std::vector<EntrySummary> summaries;
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return summaries;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    if (auto summary = read_summary(statement)) summaries.push_back(std::move(*summary));
  }
}

std::expected<void, StoreError> bind_text(sqlite3* connection, sqlite3_stmt* statement,
                                          const std::string& text) {
  const int rc =
      sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  return {};
}

}  // namespace

std::string history_dir_for(const std::optional<std::string>& data_home) {
  // Without a data directory there is no home directory either (the data directory
  // falls back to it), so the literal stands in for both.
  return tesk::join_path(data_home.value_or("/root/.local/share"), "teskpick");
}

std::string history_dir() { return history_dir_for(tesk::data_home()); }

std::expected<HistoryStore, StoreError> HistoryStore::open() {
  return open(std::chrono::milliseconds(kBusyTimeoutMs));
}

std::expected<HistoryStore, StoreError> HistoryStore::open(std::chrono::milliseconds busy_timeout) {
  const std::string directory = history_dir();
  const std::string path = tesk::join_path(directory, "history.db");
  if (auto secured = secure_places(directory, path); !secured) {
    return std::unexpected(secured.error());
  }

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path_without_links(directory).c_str(), &raw, kOpenFlags, nullptr);
  Connection connection(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));
  rc = sqlite3_extended_result_codes(connection.get(), 1);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));
  rc = sqlite3_busy_timeout(connection.get(), static_cast<int>(busy_timeout.count()));
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));
  // A deleted row's bytes, and the pages it leaves free, are overwritten with zeros:
  // otherwise a removed password stays readable in the file until SQLite happens to
  // reuse its space. Some builds of SQLite do so by default, not every one.
  rc = sqlite3_exec(connection.get(), "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection.get(), rc));

  auto schema = existing_schema(connection.get());
  if (!schema) return std::unexpected(schema.error());
  if (!schema->history_table || !schema->history_ts_index) {
    if (auto made = run_script(connection.get(), kSchema); !made) {
      return std::unexpected(made.error());
    }
  }
  // Made by SQLite just now under the umask, maybe; in a private folder meanwhile.
  (void)secure_file(path);
  return HistoryStore(std::move(connection), schema->pins_table,
                      schema->formats_table && schema->formats_trigger);
}

std::expected<void, StoreError> HistoryStore::ensure_pins_table() {
  // Not remembered when made here: the transaction that made it may yet be rolled back.
  if (has_pins_table_) return {};
  return teskpick::ensure_pins_table(connection_.get());
}

std::expected<std::vector<ClipEntry>, StoreError> HistoryStore::recent(std::int64_t limit) {
  auto statement = prepare_with_id(connection_.get(), kRecent, limit);
  if (!statement) return std::unexpected(statement.error());
  return listed_entries(connection_.get(), statement->get());
}

std::expected<ReadTransaction, StoreError> HistoryStore::begin_read() {
  return teskpick::begin_read(connection_.get());
}

std::expected<std::vector<EntrySummary>, StoreError> HistoryStore::recent_summaries(
    std::int64_t limit) {
  auto statement = prepare_with_id(connection_.get(),
                                   "SELECT id, timestamp, mime_type FROM history "
                                   "ORDER BY timestamp DESC, id DESC LIMIT ?1",
                                   limit);
  if (!statement) return std::unexpected(statement.error());
  return listed_summaries(connection_.get(), statement->get());
}

std::expected<std::vector<EntrySummary>, StoreError> HistoryStore::pinned_summaries() {
  auto pinned = pinned_hashes(connection_.get());
  if (!pinned) return std::unexpected(pinned.error());
  if (pinned->empty()) return std::vector<EntrySummary>{};
  // The pins first, so that each row is found through the hashes' index rather than by
  // reading every row's hash, which lies past its content.
  auto statement = prepare(connection_.get(),
                           "SELECT history.id, history.timestamp, history.mime_type "
                           "FROM pins CROSS JOIN history "
                           "ON history.content_hash = pins.content_hash");
  if (!statement) return std::unexpected(statement.error());
  return listed_summaries(connection_.get(), statement->get());
}

std::expected<std::vector<std::optional<std::int64_t>>, StoreError> HistoryStore::ids_with_hashes(
    const std::vector<std::string>& content_hashes) {
  sqlite3* connection = connection_.get();
  auto statement = prepare(connection, "SELECT id FROM history WHERE content_hash = ?1");
  if (!statement) return std::unexpected(statement.error());
  std::vector<std::optional<std::int64_t>> ids;
  ids.reserve(content_hashes.size());
  for (const std::string& hash : content_hashes) {
    sqlite3_reset(statement->get());
    if (auto bound = bind_text(connection, statement->get(), hash); !bound) {
      return std::unexpected(bound.error());
    }
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_ROW) {
      ids.emplace_back(sqlite3_column_int64(statement->get(), 0));
    } else if (rc == SQLITE_DONE) {
      ids.emplace_back(std::nullopt);
    } else {
      return std::unexpected(sqlite_error(connection, rc));
    }
  }
  return ids;
}

std::expected<std::vector<ClipEntry>, StoreError> HistoryStore::entries_with_ids(
    const std::vector<std::int64_t>& ids) {
  sqlite3* connection = connection_.get();
  auto statement = prepare(connection,
                           "SELECT id, timestamp, mime_type, content, image_path, content_hash "
                           "FROM history WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  std::vector<ClipEntry> entries;
  for (const std::int64_t id : ids) {
    sqlite3_reset(statement->get());
    const int bound = sqlite3_bind_int64(statement->get(), 1, id);
    if (bound != SQLITE_OK) return std::unexpected(sqlite_error(connection, bound));
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) continue;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(connection, rc));
    if (auto entry = read_entry(statement->get())) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::vector<ClipEntry>, StoreError> HistoryStore::pinned_entries() {
  auto pinned = pinned_hashes(connection_.get());
  if (!pinned) return std::unexpected(pinned.error());
  if (pinned->empty()) return std::vector<ClipEntry>{};
  auto statement = prepare(connection_.get(),
                           "SELECT id, timestamp, mime_type, content, image_path, content_hash "
                           "FROM history WHERE content_hash IN (SELECT content_hash FROM pins) "
                           "ORDER BY timestamp DESC, id DESC");
  if (!statement) return std::unexpected(statement.error());
  return listed_entries(connection_.get(), statement->get());
}

std::expected<std::unordered_set<std::string>, StoreError> HistoryStore::pinned() {
  return pinned_hashes(connection_.get());
}

std::expected<void, StoreError> HistoryStore::set_pinned(const std::string& content_hash,
                                                         bool pinned) {
  sqlite3* connection = connection_.get();
  if (auto table = ensure_pins_table(); !table) return table;
  // The pin goes in only beside its row, in one statement, so the row cannot go between
  // a look and the pin: a pin without its row would pin the content again when it is
  // next copied. A second pin of an entry names it too: a row back means the entry is
  // there. An unpin needs no row.
  auto statement =
      prepare(connection, pinned ? "INSERT INTO pins (content_hash) SELECT content_hash FROM "
                                   "history WHERE content_hash = ?1 ON CONFLICT (content_hash) "
                                   "DO UPDATE SET content_hash = excluded.content_hash "
                                   "RETURNING content_hash"
                                 : "DELETE FROM pins WHERE content_hash = ?1");
  if (!statement) return std::unexpected(statement.error());
  const int rc = sqlite3_bind_text64(statement->get(), 1, content_hash.data(), content_hash.size(),
                                     SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(connection, rc));
  if (!pinned) return run_to_completion(connection, statement->get());
  const int step = sqlite3_step(statement->get());
  if (step == SQLITE_DONE) return std::unexpected(StoreError{NoRow{}});
  if (step != SQLITE_ROW) return std::unexpected(sqlite_error(connection, step));
  return run_to_completion(connection, statement->get());
}

std::expected<void, StoreError> HistoryStore::delete_entry(std::int64_t id) {
  // What a lock kept from being settled stays, named by no row (remove_unnamed_images).
  if (auto deleted = delete_entry_unsettled(id); !deleted) {
    return std::unexpected(deleted.error());
  }
  return {};
}

std::expected<std::vector<std::string>, StoreError> HistoryStore::delete_entry_unsettled(
    std::int64_t id) {
  // The row and its pin go together: a pin left behind would pin the content again when
  // it is next copied.
  auto transaction = begin_write();
  if (!transaction) return std::unexpected(transaction.error());
  if (auto table = ensure_pins_table(); !table) return std::unexpected(table.error());
  auto unpin = prepare_with_id(
      connection_.get(),
      "DELETE FROM pins WHERE content_hash = (SELECT content_hash FROM history WHERE id = ?1)", id);
  if (!unpin) return std::unexpected(unpin.error());
  if (auto done = run_to_completion(connection_.get(), unpin->get()); !done) {
    return std::unexpected(done.error());
  }
  auto statement = prepare_with_id(connection_.get(),
                                   "DELETE FROM history WHERE id = ?1 RETURNING image_path", id);
  if (!statement) return std::unexpected(statement.error());
  auto image_paths = returned_image_paths(connection_.get(), statement->get());
  if (!image_paths) return std::unexpected(image_paths.error());
  statement->reset();
  unpin->reset();
  if (auto committed = commit(*transaction); !committed) {
    return std::unexpected(committed.error());
  }

  // Only now that the row is gone for good, and by the recorder's rule.
  return remove_unnamed_images(*this, *image_paths);
}

}  // namespace teskpick
