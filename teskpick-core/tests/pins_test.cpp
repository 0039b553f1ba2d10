// Pinned entries at the store: kept by content hash in a table of their own, never
// counted, dropped, expired or cleared unless asked.
#include <algorithm>
#include <filesystem>
#include <variant>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::image_rows_sql;
using testing_store::ImageRow;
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

// The picker pins what it listed, which another program may have trimmed, expired or
// deleted meanwhile: a pin without its row would pin the content again when it is next
// copied, exempt from the limit, the expiry and clearing.
TEST_F(PinsTest, OnlyAnEntryInTheHistoryIsPinned) {
  exec("DELETE FROM history WHERE id = 3;");
  for (const char* missing : {"h3", "h-never"}) {
    const auto pinned = store().set_pinned(missing, true);
    ASSERT_FALSE(pinned.has_value()) << missing;
    EXPECT_TRUE(std::holds_alternative<NoRow>(pinned.error().cause)) << missing;
  }
  EXPECT_TRUE(pins().empty());
  pin({"h2", "h2"});  // pinning again is no failure
  EXPECT_TRUE(store().set_pinned("h3", false).has_value()) << "unpinning it is harmless";

  auto opened = store();
  ASSERT_TRUE(testing_store::record_and_commit(
      opened, {"image/png", std::nullopt, "/i/3.png", "h3"}, 100, 750));
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h2"})) << "copied again, it is not pinned";
}

// An older picker could pin an entry that had just gone. Its content, copied again, is
// new to the history and comes back unpinned; the pins of other contents stay.
TEST_F(PinsTest, AStrayPinOfAGoneEntryDoesNotPinItsContentComingBack) {
  exec(
      "DELETE FROM history WHERE id = 4;"
      "CREATE TABLE pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;"
      "INSERT INTO pins VALUES ('h4'), ('h5'), ('h-gone');");
  auto opened = store();
  ASSERT_TRUE(testing_store::record_and_commit(
      opened, {"image/png", std::nullopt, "/i/4.png", "h4"}, 100, 750));
  EXPECT_EQ(pins(), (std::unordered_set<std::string>{"h5", "h-gone"}));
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

// The limit and the expiry read the history from its old end, past the pinned rows
// there: whatever the order they read in, they take exactly the oldest unpinned rows.
TEST_F(PinsTest, TheLimitAndTheExpiryTakeTheOldestUnpinnedRowsWhereverThePinsLie) {
  struct Case {
    const char* name;
    std::vector<ImageRow> rows;
    std::vector<const char*> pinned;  // content hashes; a row's is "h" and its id
    std::int64_t limit;
    std::int64_t before;                // the expiry's cut; 0: no expiry
    std::vector<std::int64_t> kept;     // the new row has the next id
    std::vector<std::int64_t> dropped;  // by the limit or the expiry
  };
  const std::vector<ImageRow> five{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
  const Case cases[] = {
      {"pins at the old end", five, {"h1", "h2"}, 2, 0, {1, 2, 5, 6}, {3, 4}},
      {"pins among the rows", five, {"h2", "h4"}, 2, 0, {2, 4, 5, 6}, {1, 3}},
      {"the newest rows pinned", five, {"h4", "h5"}, 1, 0, {4, 5, 6}, {1, 2, 3}},
      {"a pin whose row is gone counts for nothing",
       {{1, 10}, {2, 20}, {3, 30}},
       {"h-gone"},
       2,
       0,
       {3, 4},
       {1, 2}},
      {"equal timestamps: the older id goes first, pinned ones passed over",
       {{1, 50}, {2, 50}, {3, 50}, {4, 50}},
       {"h1"},
       2,
       0,
       {1, 4, 5},
       {2, 3}},
      {"fewer unpinned rows than the limit", five, {"h1"}, 5, 0, {1, 2, 3, 4, 5, 6}, {}},
      {"the expiry passes over old pins", five, {"h1", "h3"}, 750, 45, {1, 3, 5, 6}, {2, 4}},
      {"the limit, then the expiry",
       {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}},
       {"h1", "h5"},
       2,
       35,
       {1, 5, 6, 7},
       {2, 3, 4}},
      {"an expiry cut at a pinned row's time",
       {{1, 10}, {2, 20}, {3, 20}, {4, 30}},
       {"h2"},
       750,
       21,
       {2, 4, 5},
       {1, 3}},
  };
  for (const auto& [name, seeded, pinned, limit, before, kept, dropped] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(database_path());
    seed(image_rows_sql(seeded));
    // Written directly: the picker pins only an entry that is there, but an older one
    // may have left the pin of a gone row behind.
    exec("CREATE TABLE pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;");
    for (const char* hash : pinned) exec("INSERT INTO pins VALUES ('" + std::string(hash) + "');");

    auto opened = store();
    auto transaction = opened.begin_write();
    ASSERT_TRUE(transaction.has_value());
    auto recorded =
        opened.record(*transaction, {"text/plain", "new", std::nullopt, "h-new"}, 1000, limit);
    ASSERT_TRUE(recorded.has_value());
    auto paths = recorded->dropped_image_paths;
    if (before != 0) {
      auto expired = opened.expire(*transaction, before);
      ASSERT_TRUE(expired.has_value());
      paths.insert(paths.end(), expired->begin(), expired->end());
    }
    ASSERT_TRUE(commit(*transaction).has_value());

    std::vector<std::string> want_paths;
    for (const auto id : dropped) want_paths.push_back("/i/" + std::to_string(id) + ".png");
    std::ranges::sort(paths);
    EXPECT_EQ(paths, want_paths);
    auto listed = ids();
    std::ranges::sort(listed);
    EXPECT_EQ(listed, kept);
  }
}

TEST_F(PinsTest, ACopyOfAPinnedContentStaysPinned) {
  pin({"h1"});
  auto opened = store();
  ASSERT_TRUE(testing_store::record_and_commit(
      opened, {"image/png", std::nullopt, "/i/1.png", "h1"}, 100, 1));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{7, 6})) << "moved to the top, as a new row";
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
