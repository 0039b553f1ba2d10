// Pinned entries at the store: kept by content hash in a table of their own, never
// counted, dropped, expired or cleared unless asked.
#include <algorithm>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

class PinsTest : public StoreTest {
 protected:
  // Six rows, 1 the oldest; each names an image path of its own.
  void SetUp() override {
    std::string rows;
    for (int id = 1; id <= 6; ++id) {
      rows += "INSERT INTO history VALUES (" + std::to_string(id) + ", " + std::to_string(id * 10) +
              ", 'image/png', NULL, '/i/" + std::to_string(id) + ".png', 'h" + std::to_string(id) +
              "');";
    }
    seed(rows);
  }

  HistoryStore store() {
    auto opened = HistoryStore::open();
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }

  void pin(std::initializer_list<const char*> hashes) {
    auto opened = store();
    for (const char* hash : hashes) ASSERT_TRUE(opened.set_pinned(hash, true).has_value());
  }

  std::vector<std::int64_t> ids() {
    auto entries = store().recent(100);
    EXPECT_TRUE(entries.has_value());
    std::vector<std::int64_t> listed;
    for (const auto& entry : entries.value_or(std::vector<ClipEntry>{})) listed.push_back(entry.id);
    return listed;
  }

  std::unordered_set<std::string> pins() {
    auto pinned = store().pinned();
    EXPECT_TRUE(pinned.has_value());
    return pinned.value_or(std::unordered_set<std::string>{});
  }
};

TEST_F(PinsTest, ArePinnedAndUnpinnedByContentHash) {
  EXPECT_TRUE(pins().empty());
  EXPECT_EQ(count_tables("pins"), 0)
      << "reading makes no table: a read-only history stays readable";
  pin({"h2", "h2", "h5"});
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h2", "h5"}));
  ASSERT_TRUE(store().set_pinned("h2", false).has_value());
  ASSERT_TRUE(store().set_pinned("h-none", false).has_value());
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h5"}));
}

TEST_F(PinsTest, TheLimitCountsAndDropsUnpinnedRowsOnly) {
  pin({"h1", "h2", "h5"});
  auto opened = store();
  auto result = testing_store::record_and_commit(
      opened, {"text/plain", "new", std::nullopt, "h-new"}, 100, 2);
  ASSERT_TRUE(result.has_value());
  auto dropped = result->dropped_image_paths;
  std::ranges::sort(dropped);
  EXPECT_EQ(dropped, (std::vector<std::string>{"/i/3.png", "/i/4.png"}));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{7, 6, 5, 2, 1})) << "2 unpinned and the pinned";
}

TEST_F(PinsTest, ACopyOfAPinnedContentStaysPinned) {
  pin({"h1"});
  auto opened = store();
  ASSERT_TRUE(testing_store::record_and_commit(
      opened, {"image/png", std::nullopt, "/i/1.png", "h1"}, 100, 1));
  EXPECT_EQ(ids().front(), 1) << "moved to the top";
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h1"}));
}

TEST_F(PinsTest, ExpiryTakesOldUnpinnedRowsOnly) {
  pin({"h1", "h4"});
  auto opened = store();
  auto transaction = opened.begin_write();
  ASSERT_TRUE(transaction.has_value());
  auto expired = opened.expire(*transaction, 45);  // rows of 10 to 40 are older
  ASSERT_TRUE(expired.has_value());
  ASSERT_TRUE(commit(*transaction).has_value());
  std::ranges::sort(*expired);
  EXPECT_EQ(*expired, (std::vector<std::string>{"/i/2.png", "/i/3.png"}));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 5, 4, 1}));
}

TEST_F(PinsTest, ClearingKeepsPinnedRowsUnlessToldOtherwise) {
  pin({"h3", "h6"});
  auto opened = store();
  auto kept = testing_store::clear_and_commit(opened);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->removed, 4);
  EXPECT_EQ(kept->kept, 2);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 3}));

  auto transaction = opened.begin_write();
  ASSERT_TRUE(transaction.has_value());
  auto all = opened.clear(*transaction, true);
  ASSERT_TRUE(all.has_value());
  ASSERT_TRUE(commit(*transaction).has_value());
  EXPECT_EQ(all->removed, 2);
  EXPECT_EQ(all->kept, 0);
  EXPECT_EQ(std::ranges::count(all->image_paths, "/i/3.png"), 1);
  EXPECT_TRUE(ids().empty());
  EXPECT_TRUE(pins().empty()) << "their pins went with them";
}

// A pin left behind would pin the content again when it is next copied.
TEST_F(PinsTest, DeletingAPinnedEntryTakesItsPin) {
  pin({"h2", "h3"});
  ASSERT_TRUE(store().delete_entry(2).has_value());
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h3"}));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{6, 5, 4, 3, 1}));
}

}  // namespace
}  // namespace teskpick
