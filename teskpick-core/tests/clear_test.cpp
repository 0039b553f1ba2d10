// Clearing the whole history: every row goes in one transaction, and the caller learns
// which image files the rows named.
#include <algorithm>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

class ClearTest : public StoreTest {
 protected:
  std::expected<ClearResult, StoreError> clear() {
    auto store = HistoryStore::open();
    if (!store) return std::unexpected(store.error());
    return testing_store::clear_and_commit(*store);
  }

  // Text, two images, an image row whose path is empty and one whose path is not
  // UTF-8: a path is bytes, and the file it names must go all the same.
  void seed_mixed() {
    seed(
        "INSERT INTO history VALUES (1, 10, 'text/plain', 'hello', NULL, 'h1');"
        "INSERT INTO history VALUES (2, 20, 'image/png', NULL, '/images/a.png', 'h2');"
        "INSERT INTO history VALUES (3, 30, 'image/png', NULL, '/images/b.png', 'h3');"
        "INSERT INTO history VALUES (4, 40, 'image/png', NULL, '', 'h4');"
        "INSERT INTO history VALUES (5, 50, 'image/png', NULL,"
        " CAST(X'2f696d616765732fff2e706e67' AS TEXT), 'h5');");
  }
};

TEST_F(ClearTest, RemovesEveryRowAndNamesTheirImageFiles) {
  seed_mixed();
  auto cleared = clear();
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->removed, 5);
  auto paths = cleared->image_paths;
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/images/a.png", "/images/b.png",
                                             std::string("/images/\xff.png")}));
  EXPECT_EQ(count(), 0);

  auto again = clear();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->removed, 0);
  EXPECT_TRUE(again->image_paths.empty());
}

TEST_F(ClearTest, AFailureHalfWayLeavesEveryRow) {
  seed_mixed();
  // The delete fails at its fourth row, after three rows have gone inside it.
  exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON history WHEN old.id = 4 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto cleared = testing_store::clear_and_commit(*store);
  ASSERT_FALSE(cleared.has_value());
  ASSERT_TRUE(std::holds_alternative<SqliteFailure>(cleared.error().cause));
  EXPECT_EQ(std::get<SqliteFailure>(cleared.error().cause).message, "refused");
  EXPECT_EQ(count(), 5);

  // The failed clear did not keep its transaction (and the write lock) open: another
  // connection can write, and the same store clears once the trigger is gone.
  exec("DROP TRIGGER refuse");
  auto retried = testing_store::clear_and_commit(*store);
  ASSERT_TRUE(retried.has_value());
  EXPECT_EQ(retried->removed, 5);
}

// Whether a file may go once its rows have: only when no row names it any more.
TEST_F(ClearTest, NamesImageAnswersForTheExactPathOnly) {
  seed_mixed();
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto transaction = store->begin_write();
  ASSERT_TRUE(transaction.has_value());
  // A path is bytes, whatever their encoding; the empty path is a path too.
  const std::pair<std::string, bool> cases[] = {
      {"/images/a.png", true},    {"/images/b.png", true},     {"", true},
      {"/images/a.pn", false},    {"/images/c.png", false},    {"/IMAGES/a.png", false},
      {"/images/\xff.png", true}, {"/images/\xfe.png", false},
  };
  for (const auto& [path, named] : cases) {
    EXPECT_EQ(store->names_image(*transaction, path), named) << path;
  }
  ASSERT_TRUE(store->clear(*transaction).has_value());
  EXPECT_EQ(store->names_image(*transaction, "/images/a.png"), false) << "its row has gone";
}

}  // namespace
}  // namespace teskpick
