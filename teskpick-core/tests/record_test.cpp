// The recorder's write: one transaction that stores a capture, moves a known one to the
// top, and trims the history to its limit.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::image_rows_sql;
using testing_store::ImageRow;
using testing_store::StoreTest;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

class RecordTest : public StoreTest {
 protected:
  std::expected<RecordResult, StoreError> record(const NewEntry& entry, std::int64_t now,
                                                 std::int64_t max_items = 750) {
    auto store = HistoryStore::open();
    if (!store) return std::unexpected(store.error());
    return testing_store::record_and_commit(*store, entry, now, max_items);
  }

  // A copy as the recorder makes it with a maximum age: the expiry in the same
  // transaction, after the new row.
  void record_expiring(const NewEntry& entry, std::int64_t now, std::int64_t max_age) {
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    auto transaction = store->begin_write();
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(store->record(*transaction, entry, now, 750).has_value());
    ASSERT_TRUE(store->expire(*transaction, now - max_age).has_value());
    ASSERT_TRUE(commit(*transaction).has_value());
  }

  // The listing's texts with their timestamps, in its order.
  std::vector<std::pair<std::string, std::int64_t>> listed() {
    std::vector<std::pair<std::string, std::int64_t>> texts;
    for (const auto& entry : rows())
      texts.emplace_back(entry.content.value_or(""), entry.timestamp);
    return texts;
  }

  std::vector<ClipEntry> rows() {
    auto entries = HistoryStore::open()->recent(1000);
    EXPECT_TRUE(entries.has_value());
    return entries.value_or(std::vector<ClipEntry>{});
  }
};

NewEntry text(const std::string& content) {
  return {"text/plain;charset=utf-8", content, std::nullopt, "hash-" + content};
}

TEST_F(RecordTest, StoresNewRowsAndMovesAKnownOneToTheTop) {
  ASSERT_TRUE(record(text("a"), 100).has_value());
  ASSERT_TRUE(record(text("b"), 200).has_value());
  const NewEntry image{"image/png", std::nullopt, "/images/p.png", "hash-p"};
  ASSERT_TRUE(record(image, 300).has_value());
  auto again = record(text("a"), 400);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->timestamp, 400);
  EXPECT_EQ(again->id, 4) << "the new row's";

  EXPECT_EQ(rows(), (std::vector<ClipEntry>{
                        {4, 400, "text/plain;charset=utf-8", "a", std::nullopt, "hash-a"},
                        {3, 300, "image/png", std::nullopt, "/images/p.png", "hash-p"},
                        {2, 200, "text/plain;charset=utf-8", "b", std::nullopt, "hash-b"},
                    }))
      << "copied again, it is kept once, as a new row: a new id and the new time";
}

// A copy is dated by the clock alone, however many came in the same second: the
// listing orders the rows of one second by id, and a content copied again comes back
// with a new one. The limit drops the oldest of them, in the same order.
TEST_F(RecordTest, ABurstOfCopiesKeepsTheClocksTimeAndTheCopyOrder) {
  constexpr std::int64_t kNow = 1'800'000'000;
  for (int copy = 1; copy <= 30; ++copy) {
    auto result = record(text(std::to_string(copy)), kNow, 30);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->timestamp, kNow) << copy;
  }
  ASSERT_TRUE(record(text("1"), kNow, 30));   // the oldest, copied again
  ASSERT_TRUE(record(text("31"), kNow, 30));  // one beyond the limit: "2" goes
  std::vector<std::pair<std::string, std::int64_t>> want{{"31", kNow}, {"1", kNow}};
  for (int copy = 30; copy >= 3; --copy) want.emplace_back(std::to_string(copy), kNow);
  EXPECT_EQ(listed(), want);
}

// A row dated ahead of the clock (a clock that once ran ahead, a bad time step) is
// brought back to the clock's time by the next copy, which lists above it: later copies
// neither inherit its date, which would read "just now" and outlive the maximum age,
// nor stay below it.
TEST_F(RecordTest, ARowFromTheFutureIsBroughtBackToTheClock) {
  constexpr std::int64_t kNow = 1'800'000'000;
  constexpr std::int64_t kDay = 86'400;
  const std::pair<const char*, std::int64_t> futures[] = {
      {"a day ahead", kNow + kDay},
      {"ten years ahead", kNow + 3653 * kDay},
      {"the largest timestamp", kMax},
  };
  for (const auto& [name, future] : futures) {
    SCOPED_TRACE(name);
    std::filesystem::remove(database_path());
    seed("INSERT INTO history VALUES (1, " + std::to_string(future) +
         ", 'text/plain', 'future', NULL, 'hash-future');"
         "INSERT INTO history VALUES (2, " +
         std::to_string(kNow - 3 * kDay) + ", 'text/plain', 'old', NULL, 'hash-old');");
    auto copied = record(text("copied"), kNow);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->timestamp, kNow);
    EXPECT_EQ(listed(), (std::vector<std::pair<std::string, std::int64_t>>{
                            {"copied", kNow}, {"future", kNow}, {"old", kNow - 3 * kDay}}));

    // Two days on, with a maximum age of one day, only the new copy is young enough.
    record_expiring(text("later"), kNow + 2 * kDay, kDay);
    EXPECT_EQ(listed(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"later", kNow + 2 * kDay}}));
  }
}

TEST_F(RecordTest, DropsRowsBeyondTheLimitAndReportsTheirImagePaths) {
  // Rows of another recorder, two of them in the same second: the older id goes first.
  seed(
      "INSERT INTO history VALUES (1, 50, 'image/png', NULL, '/i/one.png', 'h1');"
      "INSERT INTO history VALUES (2, 50, 'image/png', NULL, '/i/two.png', 'h2');"
      "INSERT INTO history VALUES (3, 40, 'text/plain', 'old', NULL, 'h3');"
      "INSERT INTO history VALUES (4, 60, 'text/plain', 'kept', NULL, 'h4');");
  auto result = record(text("new"), 100, 3);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->dropped_image_paths, std::vector<std::string>{"/i/one.png"});
  std::vector<std::int64_t> ids;
  for (const auto& entry : rows()) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, 2}));
}

// The trim does not count every row: what it reads must still keep exactly the newest
// rows, however the ids lie.
TEST_F(RecordTest, KeepsExactlyTheNewestRowsWhateverTheIds) {
  struct Case {
    const char* name;
    std::vector<ImageRow> rows;
    std::int64_t limit;
    std::vector<std::int64_t> kept;     // newest first; the new row is the highest id
    std::vector<std::int64_t> dropped;  // their image paths are reported
  };
  const Case cases[] = {
      {"one below the limit", {{1, 10}, {2, 20}}, 3, {3, 2, 1}, {}},
      {"at the limit", {{1, 10}, {2, 20}, {3, 30}}, 3, {4, 3, 2}, {1}},
      {"few rows, far apart ids", {{1, 10}, {100, 20}}, 3, {101, 100, 1}, {}},
      {"an old id copied again is new", {{1, 40}, {2, 10}, {3, 20}}, 3, {4, 1, 3}, {2}},
      {"equal timestamps at the boundary", {{1, 50}, {2, 50}, {3, 50}}, 2, {4, 3}, {1, 2}},
      {"far over a lowered limit",
       {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}},
       2,
       {7, 6},
       {1, 2, 3, 4, 5}},
  };
  for (const auto& [name, seeded, limit, kept, dropped] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(database_path());
    seed(image_rows_sql(seeded));

    auto result = record(text("new"), 1000, limit);
    ASSERT_TRUE(result.has_value());
    std::vector<std::string> want_paths;
    for (const auto id : dropped) want_paths.push_back("/i/" + std::to_string(id) + ".png");
    auto paths = result->dropped_image_paths;
    std::ranges::sort(paths);
    EXPECT_EQ(paths, want_paths);
    std::vector<std::int64_t> ids;
    for (const auto& entry : rows()) ids.push_back(entry.id);
    EXPECT_EQ(ids, kept);
  }
}

TEST_F(RecordTest, AFailureUndoesTheWholeRecord) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  ASSERT_TRUE(testing_store::record_and_commit(*store, text("a"), 100, 1));
  // Trimming fails after the new row went in: the row must go with it.
  exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON history "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto result = testing_store::record_and_commit(*store, text("b"), 200, 1);
  ASSERT_FALSE(result.has_value());
  const auto* failure = std::get_if<SqliteFailure>(&result.error().cause);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "refused");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count("content = 'a' AND timestamp = 100"), 1);

  // A transaction left open would keep the write lock, and this would time out.
  exec("DROP TRIGGER refuse;");
  ASSERT_TRUE(testing_store::record_and_commit(*store, text("b"), 200, 1));
  EXPECT_EQ(count("content = 'b'"), 1);
  EXPECT_EQ(count(), 1);
}

}  // namespace
}  // namespace teskpick
