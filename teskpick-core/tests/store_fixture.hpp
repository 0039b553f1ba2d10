// A history store in a private data directory, with a second connection of the test's
// own to arrange and inspect rows behind the store's back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "history_store.hpp"
#include "scoped_env.hpp"
#include "sqlite_handles.hpp"
#include "temp_dir.hpp"

namespace teskpick::testing_store {

// A row of an image entry by its id and timestamp: its path is "/i/{id}.png" and its
// content hash "h{id}".
struct ImageRow {
  std::int64_t id;
  std::int64_t timestamp;
};

// The INSERT statements of such rows.
std::string image_rows_sql(const std::vector<ImageRow>& rows);

class StoreTest : public testing::Test {
 protected:
  StoreTest();

  std::string cache_home() const { return temp_ / "cache"; }
  std::string directory() const { return temp_ / "data/teskpick"; }
  std::string database_path() const { return directory() + "/history.db"; }

  // A connection of the test's own; creates nothing but the file.
  Connection connect() const;
  // Runs SQL on a fresh connection; fails the test on error.
  void exec(const std::string& sql) const;
  // Creates the schema the way the store does, then the given rows.
  void seed(const std::string& inserts) const;
  long long count(const std::string& where = "1") const;
  // How many tables of this name the database holds.
  long long count_tables(const std::string& name) const;
  // Every table, index and trigger but SQLite's own, "type name" a line, by name.
  std::string schema() const;
  std::string write_file(const std::string& name, const std::string& bytes) const;

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

// The recorder's writes as one committed transaction each, the way it makes them.
std::expected<RecordResult, StoreError> record_and_commit(HistoryStore& store,
                                                          const NewEntry& entry, std::int64_t now,
                                                          std::int64_t max_items);
// A copy kept with its other formats, as the watching recorder makes it: the row and
// its formats in one transaction.
std::expected<RecordResult, StoreError> record_and_commit(HistoryStore& store,
                                                          const NewEntry& entry,
                                                          const std::vector<EntryFormat>& formats,
                                                          std::int64_t now, std::int64_t max_items);
std::expected<ClearResult, StoreError> clear_and_commit(HistoryStore& store);

}  // namespace teskpick::testing_store
