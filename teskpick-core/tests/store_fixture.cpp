/*
 * Points the temporary directory's data and cache homes out through the environment and works on
 * the history.db below them in two ways. The fixture's methods open a fresh connection per call
 * through connect() to arrange or inspect rows, and report trouble as test failures. The free
 * functions run the store's own writes, each in one transaction, and hand errors back to the
 * caller.
 */
#include "store_fixture.hpp"

#include <filesystem>
#include <fstream>

#include "history_store.hpp"

namespace teskpick::testing_store {

// A delete takes the image's thumbnails along: those of a private cache.
StoreTest::StoreTest() {
  // directory() is built from this same folder, so the store and connect() meet at one file.
  env_.set("XDG_DATA_HOME", temp_ / "data");
  env_.set("XDG_CACHE_HOME", cache_home());
}

Connection StoreTest::connect() const {
  // sqlite3_open creates a missing file but not a missing folder, and a test may connect before a
  // store was opened.
  std::filesystem::create_directories(directory());
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(database_path().c_str(), &raw);
  // Owned before the check, because SQLite usually gives a handle even when opening fails, and
  // that one must be closed too.
  Connection connection(raw);
  EXPECT_EQ(rc, SQLITE_OK);
  // Waits up to ten seconds for a lock that a store still open in the test may hold, instead of
  // failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(raw, 10000);
  return connection;
}

// Runs the statements in order and stops at the first that fails; without a BEGIN in the SQL, the
// ones before it stay committed.
void StoreTest::exec(const std::string& sql) const {
  auto connection = connect();
  char* error = nullptr;
  const int rc = sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
  sqlite3_free(error);
}

// The row {7, 100} becomes (7, 100, 'image/png', NULL, '/i/7.png', 'h7'). The values go by
// position, so they must follow the column order of the history table.
std::string image_rows_sql(const std::vector<ImageRow>& rows) {
  std::string inserts;
  for (const auto& [id, timestamp] : rows) {
    const std::string n = std::to_string(id);
    inserts += "INSERT INTO history VALUES (" + n + ", " + std::to_string(timestamp) +
               ", 'image/png', NULL, '/i/" + n + ".png', 'h" + n + "');";
  }
  return inserts;
}

void StoreTest::seed(const std::string& inserts) const {
  // The store is a temporary that is gone before exec() connects. A failure here leaves seed()
  // alone, so the calling test runs on without its rows.
  ASSERT_TRUE(HistoryStore::open().has_value());
  exec(inserts);
}

long long StoreTest::count(const std::string& where) const {
  auto connection = connect();
  sqlite3_stmt* raw = nullptr;
  const std::string sql = "SELECT count(*) FROM history WHERE " + where;
  EXPECT_EQ(sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK);
  // Declared after the connection and so destroyed before it: SQLite wants statements finalized
  // before their connection closes.
  Statement statement(raw);
  EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
  return sqlite3_column_int64(raw, 0);
}

long long StoreTest::count_tables(const std::string& name) const {
  auto connection = connect();
  sqlite3_stmt* raw = nullptr;
  const std::string sql =
      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '" + name + "'";
  EXPECT_EQ(sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK);
  Statement statement(raw);
  EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
  return sqlite3_column_int64(raw, 0);
}

std::string StoreTest::schema() const {
  auto connection = connect();
  sqlite3_stmt* raw = nullptr;
  // Sorting by name makes the text independent of the order of creation, so two schemas can be
  // compared as strings.
  EXPECT_EQ(sqlite3_prepare_v2(connection.get(),
                               "SELECT type || ' ' || name FROM sqlite_schema WHERE name NOT "
                               "LIKE 'sqlite_%' ORDER BY name",
                               -1, &raw, nullptr),
            SQLITE_OK);
  Statement statement(raw);
  std::string listed;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    // Copied at once, since SQLite's text pointer is valid only until the next step.
    listed += reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    listed += "\n";
  }
  return listed;
}

std::string StoreTest::write_file(const std::string& name, const std::string& bytes) const {
  const std::string path = temp_ / name;
  // The stream is a temporary, so the file is written and closed before its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

namespace {

// The step must return a std::expected with the error type of begin_write() and commit().
// Whichever of the three fails first supplies the result, and a failed step is not committed.
template <typename Step>
auto committed(HistoryStore& store, Step step)
    -> decltype(step(std::declval<WriteTransaction&>())) {
  auto transaction = store.begin_write();
  if (!transaction) return std::unexpected(transaction.error());
  auto result = step(*transaction);
  if (!result) return result;
  if (auto done = commit(*transaction); !done) return std::unexpected(done.error());
  return result;
}

}  // namespace

std::expected<RecordResult, StoreError> record_and_commit(HistoryStore& store,
                                                          const NewEntry& entry, std::int64_t now,
                                                          std::int64_t max_items) {
  return committed(store, [&](WriteTransaction& transaction) {
    return store.record(transaction, entry, now, max_items);
  });
}

std::expected<RecordResult, StoreError> record_and_commit(HistoryStore& store,
                                                          const NewEntry& entry,
                                                          const std::vector<EntryFormat>& formats,
                                                          std::int64_t now,
                                                          std::int64_t max_items) {
  return committed(store, [&](WriteTransaction& transaction) {
    auto recorded = store.record(transaction, entry, now, max_items);
    if (!recorded) return recorded;
    // The formats need the id that record() gives, so the row comes first; an error here skips the
    // commit of both.
    if (auto added = store.add_formats(transaction, recorded->id, formats); !added) {
      return std::expected<RecordResult, StoreError>(std::unexpected(added.error()));
    }
    return recorded;
  });
}

std::expected<ClearResult, StoreError> clear_and_commit(HistoryStore& store) {
  return committed(store, [&](WriteTransaction& transaction) { return store.clear(transaction); });
}

}  // namespace teskpick::testing_store
