/*
 * Gives recorder tests their own view of stored history, through SQLite and the image directory.
 * Reads and ad hoc SQL each open a separate connection, so tests see what is committed in the
 * database, while a held write transaction lets them create contention.
 */
#include "recorder_fixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "file_bytes.hpp"

namespace teskpick::testing_record {
namespace {

std::optional<std::string> optional_bytes(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
  // SQLite returns a null pointer for a zero-length blob, so an empty value becomes an empty
  // string, distinct from nullopt for NULL. The explicit length preserves embedded zero bytes.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
  return std::string(bytes ? bytes : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
}

}  // namespace

HeldHistoryLock::HeldHistoryLock(const std::string& history_db) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(history_db.c_str(), &raw), SQLITE_OK) << history_db;
  connection_.reset(raw);
  // IMMEDIATE takes the write lock now instead of at the first write. No commit follows, so the
  // lock outlives the constructor.
  EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(raw);
}

std::vector<StoredRow> RecorderTest::rows() const {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open_v2(history_db().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Connection connection(raw);
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_stmt* statement_raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw,
                               "SELECT id, timestamp, mime_type, content, image_path, content_hash "
                               "FROM history ORDER BY timestamp DESC, id DESC",
                               -1, &statement_raw, nullptr),
            SQLITE_OK);
  // Declared after the connection, so it is destroyed first.
  Statement statement(statement_raw);
  std::vector<StoredRow> rows;
  // A failed prepare leaves this null, giving an empty result.
  while (statement_raw && sqlite3_step(statement_raw) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_int64(statement_raw, 0), sqlite3_column_int64(statement_raw, 1),
                    optional_bytes(statement_raw, 2).value_or(""), optional_bytes(statement_raw, 3),
                    optional_bytes(statement_raw, 4),
                    optional_bytes(statement_raw, 5).value_or("")});
  }
  return rows;
}

void RecorderTest::exec(const std::string& sql) const {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
  Connection connection(raw);
  sqlite3_busy_timeout(raw, 10000);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << "\n"
      << sql;
  // Frees the message only after the expectation has printed it; null is fine.
  sqlite3_free(error);
}

std::vector<std::string> RecorderTest::image_files() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing directory yields no names instead of throwing.
  for (const auto& item : std::filesystem::directory_iterator(images(), error)) {
    names.push_back(item.path().filename().string());
  }
  // Directory iteration order is unspecified.
  std::ranges::sort(names);
  return names;
}

std::string RecorderTest::read_file(const std::string& path) {
  return testing_support::file_bytes(path);
}

}  // namespace teskpick::testing_record
