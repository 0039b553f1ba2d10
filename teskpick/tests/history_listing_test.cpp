// What the picker lists: the newest entries and, however old, the pinned ones.
#include "history_listing.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "history_store.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

class HistoryListingTest : public testing::Test {
 protected:
  HistoryListingTest() { env_.set("XDG_DATA_HOME", temp_ / "data"); }

  // Rows 1 to `count`, row 1 the oldest.
  void seed(int count) const {
    ASSERT_TRUE(HistoryStore::open().has_value());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp_ / "data/teskpick/history.db").c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    for (int id = 1; id <= count; ++id) {
      sql += "INSERT INTO history VALUES (" + std::to_string(id) + ", " +
             std::to_string(1000 + id) + ", 'text/plain', 'entry', NULL, 'h" + std::to_string(id) +
             "');";
    }
    EXPECT_EQ(sqlite3_exec(db, (sql + "COMMIT;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

TEST_F(HistoryListingTest, PinnedEntriesStayListedInTheirPlaceHoweverOld) {
  seed(230);
  EXPECT_EQ(read_history().entries.size(), kNewestListed) << "without pins, the newest 200";
  for (const char* hash : {"h3", "h1", "h229"}) {
    ASSERT_TRUE(HistoryStore::open()->set_pinned(hash, true).has_value());
  }
  const History history = read_history();
  EXPECT_EQ(history.pinned, (PinnedHashes{"h1", "h3", "h229"}));
  ASSERT_EQ(history.entries.size(), kNewestListed + 2);
  EXPECT_EQ(history.entries.front().id, 230);
  EXPECT_EQ(history.entries[kNewestListed - 1].id, 31) << "the oldest of the newest";
  EXPECT_EQ(history.entries[kNewestListed].id, 3);
  EXPECT_EQ(history.entries.back().id, 1);
  EXPECT_TRUE(
      std::ranges::is_sorted(history.entries, std::ranges::greater{}, &ClipEntry::timestamp));
}

}  // namespace
}  // namespace teskpick
