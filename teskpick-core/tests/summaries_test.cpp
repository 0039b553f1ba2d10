// The reads of a program that holds entries already: summaries of the listing, the ids
// that content hashes name, and whole entries by id.
#include <vector>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

class SummariesTest : public StoreTest {
 protected:
  void SetUp() override {
    // Rows 1 to 3 share a second; row 4 does not fit (a REAL timestamp); row 5 has text
    // that is not UTF-8; row 6, an image, is pinned, and so is a hash no row has.
    seed(
        "INSERT INTO history VALUES (1, 100, 'text/plain', 'one', NULL, 'h1');"
        "INSERT INTO history VALUES (2, 100, 'text/plain', 'two', NULL, 'h2');"
        "INSERT INTO history VALUES (3, 100, 'text/plain', 'three', NULL, 'h3');"
        "INSERT INTO history VALUES (4, 150.5, 'text/plain', 'four', NULL, 'h4');"
        "INSERT INTO history VALUES (5, 200, 'text/plain', CAST(x'ff' AS TEXT), NULL, 'h5');"
        "INSERT INTO history VALUES (6, 50, 'image/png', NULL, '/i/6.png', 'h6');"
        "CREATE TABLE pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;"
        "INSERT INTO pins VALUES ('h6'), ('gone');");
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    store_.emplace(std::move(*store));
  }

  std::optional<HistoryStore> store_;
};

TEST_F(SummariesTest, SummariesListNewestFirstAndOfOneSecondTheLaterRecordedFirst) {
  const auto recent = store_->recent_summaries(4);
  ASSERT_TRUE(recent.has_value());
  EXPECT_EQ(*recent, (std::vector<EntrySummary>{
                         {5, 200, "text/plain"}, {3, 100, "text/plain"}, {2, 100, "text/plain"}}))
      << "row 4 does not fit, and counts toward the limit; row 5's text is not read";
  const auto pinned = store_->pinned_summaries();
  ASSERT_TRUE(pinned.has_value());
  EXPECT_EQ(*pinned, (std::vector<EntrySummary>{{6, 50, "image/png"}}));
}

TEST_F(SummariesTest, HashesNameTheirRowsAndEntriesAreReadWholeById) {
  const auto ids = store_->ids_with_hashes({"h3", "h9", "h6"});
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(*ids, (std::vector<std::optional<std::int64_t>>{3, std::nullopt, 6}));

  const auto entries = store_->entries_with_ids({6, 9, 5, 4, 2});
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, (std::vector<ClipEntry>{{6, 50, "image/png", std::nullopt, "/i/6.png", "h6"},
                                              {2, 100, "text/plain", "two", std::nullopt, "h2"}}))
      << "no row 9; rows 5 and 4 do not fit an entry";
}

TEST_F(SummariesTest, WithoutPinsThereAreNoPinnedSummaries) {
  exec("DROP TABLE pins;");
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  const auto pinned = store->pinned_summaries();
  ASSERT_TRUE(pinned.has_value());
  EXPECT_TRUE(pinned->empty());
}

}  // namespace
}  // namespace teskpick
