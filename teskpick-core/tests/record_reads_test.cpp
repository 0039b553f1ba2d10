// What one recording reads must not grow with the history: every statement the store
// runs for a copy is counted in SQLite's own virtual-machine steps, through a trace on
// each connection the process opens. Steps, not time: a statement that walks or sorts
// the whole history shows as thousands of steps more in a history ten times larger.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

std::int64_t g_steps = 0;

int count_steps(unsigned type, void*, void* statement, void*) {
  if (type == SQLITE_TRACE_PROFILE) {
    g_steps +=
        sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 0);
  }
  return 0;
}

int trace_connection(sqlite3* connection, const char**, const sqlite3_api_routines*) {
  return sqlite3_trace_v2(connection, SQLITE_TRACE_PROFILE, count_steps, nullptr);
}

class RecordReadsTest : public StoreTest {
 protected:
  static constexpr std::int64_t kOldPins = 30;     // the oldest rows, pinned long ago
  static constexpr std::int64_t kSpreadPins = 20;  // and a few among the others

  void SetUp() override { ASSERT_EQ(sqlite3_auto_extension(entry_point()), SQLITE_OK); }
  void TearDown() override { sqlite3_cancel_auto_extension(entry_point()); }

  // SQLite takes every entry point as a void function and calls it with its real type.
  static void (*entry_point())() { return reinterpret_cast<void (*)()>(&trace_connection); }

  // `rows` rows ten seconds apart, 1 the oldest; the oldest kOldPins of them pinned, and
  // kSpreadPins more evenly among the rest, so every history has the same pins.
  void seed_history(std::int64_t rows) {
    std::filesystem::remove(database_path());
    const std::string n = std::to_string(rows);
    const std::string old = std::to_string(kOldPins);
    seed("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
         ") INSERT INTO history SELECT i, i * 10, 'text/plain', 'row ' || i, NULL, 'h' || i "
         "FROM n;"
         "CREATE TABLE pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;"
         "INSERT INTO pins SELECT 'h' || id FROM history WHERE id <= " +
         old + " OR (id - " + old + ") % ((" + n + " - " + old + ") / " +
         std::to_string(kSpreadPins) + ") = 0;");
  }

  // The steps of one copy as the recorder makes it: the new row, the trim to
  // `max_items` unpinned rows, then the expiry of unpinned rows older than `before`.
  std::int64_t steps_of_a_copy(std::int64_t max_items, std::int64_t before) {
    auto store = HistoryStore::open();
    EXPECT_TRUE(store.has_value());
    if (!store) return -1;
    g_steps = 0;
    auto transaction = store->begin_write();
    EXPECT_TRUE(transaction.has_value());
    if (!transaction) return -1;
    const NewEntry entry{"text/plain", "new", std::nullopt, "h-new"};
    EXPECT_TRUE(store->record(*transaction, entry, 1'000'000, max_items).has_value());
    EXPECT_TRUE(store->expire(*transaction, before).has_value());
    EXPECT_TRUE(commit(*transaction).has_value());
    return g_steps;
  }
};

TEST_F(RecordReadsTest, ACopyReadsNoMoreInALargerHistory) {
  struct Case {
    const char* name;
    bool at_limit;  // the limit is the history's unpinned rows: every copy drops one
    bool expiring;  // the expiry's cut lies just above the old pins, none of which go
  };
  const Case cases[] = {
      {"growing", false, false},
      {"at its limit", true, false},
      {"growing, with an expiry", false, true},
      {"at its limit, with an expiry", true, true},
  };
  constexpr std::int64_t kSmall = 400;
  constexpr std::int64_t kLarge = 4000;
  for (const auto& [name, at_limit, expiring] : cases) {
    SCOPED_TRACE(name);
    std::int64_t steps[2] = {};
    for (const std::int64_t rows : {kSmall, kLarge}) {
      seed_history(rows);
      ASSERT_EQ(count("content_hash IN (SELECT content_hash FROM pins)"), kOldPins + kSpreadPins);
      const std::int64_t limit = at_limit ? rows - kOldPins - kSpreadPins : 1'000'000;
      const std::int64_t before = expiring ? kOldPins * 10 + 5 : 0;
      steps[rows == kLarge] = steps_of_a_copy(limit, before);
      // What the copy did, so that its steps are those of the work asked for.
      EXPECT_EQ(count(), at_limit ? rows : rows + 1);
      EXPECT_EQ(count("id = " + std::to_string(kOldPins + 1)), at_limit ? 0 : 1);
    }
    EXPECT_GT(steps[0], 0);
    // Ten times the rows: a walk over them would add thousands of steps.
    EXPECT_LE(steps[1], steps[0] + 50)
        << kSmall << " rows: " << steps[0] << " steps; " << kLarge << " rows: " << steps[1];
  }
}

}  // namespace
}  // namespace teskpick
