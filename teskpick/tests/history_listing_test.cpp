// What the picker lists: the newest entries and, however old, the pinned ones; and how a
// resident picker reads them again, whole only where it does not hold them already.
#include "history_listing.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "history_store.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

class HistoryListingTest : public testing::Test {
 protected:
  HistoryListingTest() { env_.set("XDG_DATA_HOME", temp_ / "data"); }

  std::string database() const { return temp_ / "data/teskpick/history.db"; }

  // Runs `sql` on a connection of the test's own, behind the store's back.
  void exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }

  // Rows 1 to `count`, row 1 the oldest, each with `content` (an SQL expression).
  void seed(int count, const std::string& content = "'entry'") const {
    ASSERT_TRUE(HistoryStore::open().has_value());
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) + ") INSERT INTO history SELECT i, 1000 + i, 'text/plain', " +
         content + ", NULL, 'h' || i FROM n;");
  }

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

std::vector<std::int64_t> ids_of(const std::vector<ListedEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& listed : entries) ids.push_back(listed.entry.id);
  return ids;
}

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

  // Read by a picker that holds nothing yet: the same, every entry whole.
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  const auto listing = read_listing(*store, {});
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->pinned, history.pinned);
  std::vector<ClipEntry> whole;
  for (const auto& listed : listing->entries) {
    EXPECT_FALSE(listed.held) << listed.entry.id;
    whole.push_back(listed.entry);
  }
  EXPECT_EQ(whole, history.entries);
}

// A showing of a resident picker reads whole only the entries that its rows do not show:
// one held already is known by its id, type and hash, and its content is not read again.
TEST_F(HistoryListingTest, AReadingAgainReadsWholeOnlyTheEntriesNotHeld) {
  seed(4, "'text ' || i");
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  const auto first = read_listing(*store, {});
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(ids_of(first->entries), (std::vector<std::int64_t>{4, 3, 2, 1}));
  std::vector<const ClipEntry*> held;
  for (const auto& listed : first->entries) held.push_back(&listed.entry);

  exec(
      "INSERT INTO history VALUES (5, 1005, 'text/plain', 'text 5', NULL, 'h5');"
      "UPDATE history SET timestamp = 1010 WHERE id = 1;"       // copied again
      "UPDATE history SET content = 'rewritten' WHERE id = 2;"  // the same hash
      "UPDATE history SET content = 'three', content_hash = 'h3b' WHERE id = 3;"
      "DELETE FROM history WHERE id = 4;");
  const auto again = read_listing(*store, held);
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(ids_of(again->entries), (std::vector<std::int64_t>{1, 5, 3, 2}));
  const auto& entries = again->entries;

  EXPECT_EQ(entries[0].held, 3u) << "copied again: held, moved to the top";
  EXPECT_EQ(entries[0].entry.timestamp, 1010);
  EXPECT_EQ(entries[0].entry.content_hash, "h1");
  EXPECT_EQ(entries[1].held, std::nullopt) << "new";
  EXPECT_EQ(entries[1].entry.content, "text 5");
  EXPECT_EQ(entries[2].held, std::nullopt) << "another hash under the same id: another entry";
  EXPECT_EQ(entries[2].entry.content, "three");
  EXPECT_EQ(entries[2].entry.content_hash, "h3b");
  EXPECT_EQ(entries[3].held, 2u);
  EXPECT_EQ(entries[3].entry.content, std::nullopt) << "held: its content is not read again";
  EXPECT_EQ(held[2]->content, "text 2");
}

// The bytes this process has read from files so far (rchar of /proc/self/io): SQLite
// reads a large text's pages straight from the file, around its page cache.
std::int64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::int64_t value = -1;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return -1;
}

// What a reading again costs does not grow with the texts held: it reads their rows'
// first pages, never their contents.
TEST_F(HistoryListingTest, AReadingAgainReadsNoneOfTheTextsHeld) {
  constexpr int kTexts = 20;
  constexpr std::int64_t kTextBytes = 256 * 1024;
  seed(kTexts,
       "printf('%02d', i) || substr(hex(zeroblob(" + std::to_string(kTextBytes / 2) + ")), 3)");
  // The bytes read by one reading, on a connection of its own.
  const auto bytes_read = [](const std::vector<const ClipEntry*>& held, Listing& listing) {
    auto store = HistoryStore::open();
    if (!store) return std::int64_t{-1};
    const std::int64_t before = bytes_read_so_far();
    auto read = read_listing(*store, held);
    if (!read) return std::int64_t{-1};
    listing = std::move(*read);
    return bytes_read_so_far() - before;
  };

  Listing first;
  const std::int64_t whole = bytes_read({}, first);
  std::vector<const ClipEntry*> held;
  for (const auto& listed : first.entries) held.push_back(&listed.entry);
  exec("INSERT INTO history VALUES (21, 2000, 'text/plain', 'small', NULL, 'h21');");
  Listing again;
  const std::int64_t incremental = bytes_read(held, again);

  EXPECT_GE(whole, kTexts * kTextBytes) << "the first reading reads every text";
  ASSERT_EQ(again.entries.size(), kTexts + 1u);
  EXPECT_EQ(again.entries.front().entry.content, "small");
  EXPECT_GE(incremental, 0);
  EXPECT_LT(incremental, kTextBytes) << "less than one text read again";
}

// A showing does not wait for a history that another program holds locked: the reading
// fails at once as busy, so that it can be tried again later. Other failures are not.
TEST_F(HistoryListingTest, ALockedHistoryIsBusyAtOnce) {
  seed(3);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(database().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto locked = read_listing_at_once({});
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_FALSE(locked.has_value());
  EXPECT_TRUE(history_busy(locked.error()));

  const auto released = read_listing_at_once({});
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(released->entries.size(), 3u);

  std::filesystem::remove(database());
  std::ofstream(database()) << std::string(4096, 'z');
  const auto damaged = read_listing_at_once({});
  ASSERT_FALSE(damaged.has_value());
  EXPECT_FALSE(history_busy(damaged.error()));
}

// A history folder that others may write in is not read: the picker lists nothing and
// says why on one line. To a resident picker the reading is refused, not busy, so it is
// not tried again and again while the panel is shown.
TEST_F(HistoryListingTest, AFolderOthersMayWriteInIsNotReadAndTheLineSaysWhy) {
  seed(3);
  const std::string folder = temp_ / "data/teskpick";
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string line = "teskpick: refusing to use " + folder +
                           ": it is writable by other users; make it private with: chmod 700 " +
                           folder + "\n";

  testing::internal::CaptureStderr();
  const History history = read_history();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  EXPECT_TRUE(history.entries.empty());

  testing::internal::CaptureStderr();
  const auto listing = read_listing_at_once({});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the resident says it once itself";
  ASSERT_FALSE(listing.has_value());
  EXPECT_FALSE(history_busy(listing.error()));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(say_refusal(listing.error()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);

  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(read_history().entries.size(), 3u) << "made private, it is read again";
}

}  // namespace
}  // namespace teskpick
