// The recorder's write: one transaction that stores a capture, moves a known one to the
// top, and trims the history to its limit.
#include <algorithm>
#include <filesystem>
#include <limits>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::image_rows_sql;
using testing_store::ImageRow;
using testing_store::StoreTest;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(CaptureTimestamp, StaysAboveEveryOtherRow) {
  struct Case {
    std::int64_t now;
    std::optional<std::int64_t> newest_other;
    std::int64_t want;
  };
  const Case cases[] = {
      {100, std::nullopt, 100},  // the first row
      {100, 40, 100},            // the clock is ahead: it wins
      {100, 100, 101},           // the same second as the newest row
      {100, 150, 151},           // a burst already ran ahead of the clock
      {100, kMax, kMax},         // nothing lies above the largest value
  };
  for (const auto& [now, newest_other, want] : cases) {
    EXPECT_EQ(capture_timestamp(now, newest_other), want)
        << now << " " << newest_other.value_or(-1);
  }
}

class RecordTest : public StoreTest {
 protected:
  std::expected<RecordResult, StoreError> record(const NewEntry& entry, std::int64_t now,
                                                 std::int64_t max_items = 750) {
    auto store = HistoryStore::open();
    if (!store) return std::unexpected(store.error());
    return testing_store::record_and_commit(*store, entry, now, max_items);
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

  EXPECT_EQ(rows(), (std::vector<ClipEntry>{
                        {1, 400, "text/plain;charset=utf-8", "a", std::nullopt, "hash-a"},
                        {3, 300, "image/png", std::nullopt, "/images/p.png", "hash-p"},
                        {2, 200, "text/plain;charset=utf-8", "b", std::nullopt, "hash-b"},
                    }))
      << "the moved row keeps its id and columns; only its timestamp changes";
}

TEST_F(RecordTest, CopiesWithinOneSecondListNewestFirst) {
  for (const char* content : {"a", "b", "c"}) ASSERT_TRUE(record(text(content), 100));
  ASSERT_TRUE(record(text("a"), 100));
  ASSERT_TRUE(record(text("a"), 100)) << "already on top: it stays where it is";
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& entry : rows()) order.emplace_back(*entry.content, entry.timestamp);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"a", 103}, {"c", 102}, {"b", 101}}));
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
