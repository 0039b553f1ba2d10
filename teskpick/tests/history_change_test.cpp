// Delete and Ctrl+P made on the history without holding up the panel: which changes
// wait while it is locked, and what each comes to.
#include "history_change.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history_store.hpp"
#include "scoped_env.hpp"
#include "sqlite_handles.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using Kind = HistoryChange::Kind;

// The hash follows the "h" + id pattern of the rows that MakeChangeTest inserts, so a change built
// here for id 1 or 2 names a real row by both id and hash.
HistoryChange change(Kind kind, std::int64_t id) { return {kind, id, "h" + std::to_string(id)}; }

// Each entry has one change pending at most, as its row shows it.
TEST(QueueChange, OneChangePendingForEachEntry) {
  struct Case {
    const char* name;
    std::vector<HistoryChange> asked;
    std::vector<HistoryChange> pending;
  };
  const Case cases[] = {
      {"changes of different entries wait in the order asked",
       {change(Kind::Delete, 1), change(Kind::Pin, 2), change(Kind::Unpin, 3)},
       {change(Kind::Delete, 1), change(Kind::Pin, 2), change(Kind::Unpin, 3)}},
      {"a second Delete adds nothing",
       {change(Kind::Delete, 1), change(Kind::Delete, 1)},
       {change(Kind::Delete, 1)}},
      {"a second Ctrl+P undoes the first", {change(Kind::Pin, 1), change(Kind::Pin, 1)}, {}},
      {"and so does an unpin after a pin", {change(Kind::Unpin, 1), change(Kind::Pin, 1)}, {}},
      {"a Delete takes the place of a pin, in its turn",
       {change(Kind::Pin, 1), change(Kind::Pin, 2), change(Kind::Delete, 1)},
       {change(Kind::Delete, 1), change(Kind::Pin, 2)}},
      {"a pin of an entry whose Delete waits adds nothing",
       {change(Kind::Delete, 1), change(Kind::Pin, 1)},
       {change(Kind::Delete, 1)}},
      {"the same id under another content is another entry",
       {change(Kind::Delete, 1), {Kind::Delete, 1, "other"}},
       {change(Kind::Delete, 1), {Kind::Delete, 1, "other"}}},
  };
  // Every case starts from an empty queue and feeds its changes in one by one. The comparison
  // includes the order, so Pin 1, Pin 2, Delete 1 must leave the Delete in the first place, where
  // the pin of entry 1 stood.
  for (const auto& [name, asked, pending] : cases) {
    std::vector<HistoryChange> queue;
    for (const auto& each : asked) queue_change(queue, each);
    EXPECT_EQ(queue, pending) << name;
  }
}

// Gives each test a real history in a temporary data directory: row 1 is a text, row 2 an image
// whose file exists on disk. The helpers open connections of their own, so a test can hold a lock
// or look at the result independently of make_change.
class MakeChangeTest : public testing::Test {
 protected:
  MakeChangeTest() {
    env_.set("XDG_DATA_HOME", temp_ / "data");
    // XDG_DATA_HOME has to be set before this, since it decides where the store opens. Opening
    // also creates the history table that the inserts below need.
    EXPECT_TRUE(HistoryStore::open().has_value());
    fs::create_directories(images());
    std::ofstream(images() + "/shot.png") << "png";
    exec(
        "INSERT INTO history VALUES (1, 10, 'text/plain', 'alpha', NULL, 'h1');"
        "INSERT INTO history VALUES (2, 20, 'image/png', NULL, '" +
        images() + "/shot.png', 'h2');");
  }

  std::string database() const { return temp_ / "data/teskpick/history.db"; }
  std::string images() const { return temp_ / "data/teskpick/images"; }

  Connection connect() const {
    sqlite3* raw = nullptr;
    // Not an ASSERT, which cannot be used in a function that returns a value. SQLite usually hands
    // back a handle even when opening fails, so it is wrapped either way.
    EXPECT_EQ(sqlite3_open(database().c_str(), &raw), SQLITE_OK);
    return Connection(raw);
  }

  void exec(const std::string& sql) const {
    EXPECT_EQ(sqlite3_exec(connect().get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql;
  }

  // -1 where the query fails, as it does on the pins table before the first pin.
  long long count(const std::string& sql) const {
    const auto db = connect();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return -1;
    // Declared after db, so it is destroyed first: a statement has to be finalized before its
    // connection closes.
    const Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
  }

  // Declared before env_ and so destroyed after it: the directory outlasts the environment that
  // points into it.
  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

// Locked by another program, every change fails as worth trying again, and changes
// nothing; once the history is free, the same change is made.
TEST_F(MakeChangeTest, ALockedHistoryIsTriedAgainAndTheChangeMadeOnceFree) {
  struct Case {
    HistoryChange asked;
    const char* made;  // SQL that counts 1 once the change is made
  };
  // The order matters: Unpin needs the pin that the first case leaves behind. Its SQL gives 0
  // while that pin stands and 1 once it is gone. For the first case the pins table does not exist
  // yet, so count gives -1 beforehand, which is also not 1.
  const Case cases[] = {
      {change(Kind::Pin, 1), "SELECT count(*) FROM pins WHERE content_hash = 'h1'"},
      {change(Kind::Unpin, 1), "SELECT count(*) = 0 FROM pins"},
      {change(Kind::Delete, 2), "SELECT count(*) = 0 FROM history WHERE id = 2"},
  };
  for (const auto& [asked, made] : cases) {
    SCOPED_TRACE(made);
    const auto holder = connect();
    ASSERT_EQ(sqlite3_exec(holder.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(make_change(asked).outcome, ChangeOutcome::Locked);
    // The lock is released before counting, because a read that failed under it would give -1 and
    // pass the check below without showing that nothing changed.
    sqlite3_exec(holder.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_NE(count(made), 1) << "nothing changed while locked";

    const auto result = make_change(asked);
    EXPECT_EQ(result.outcome, ChangeOutcome::Made);
    EXPECT_TRUE(result.unsettled_images.empty());
    EXPECT_EQ(count(made), 1);
  }
  EXPECT_FALSE(fs::exists(images() + "/shot.png")) << "the deleted row's file went with it";
}

TEST_F(MakeChangeTest, APinOfAnEntryThatWentIsGone) {
  exec("DELETE FROM history WHERE id = 1");
  // The same missing row gives two outcomes: a pin needs the entry to exist, while a Delete
  // already has the result it asks for.
  EXPECT_EQ(make_change(change(Kind::Pin, 1)).outcome, ChangeOutcome::Gone);
  EXPECT_EQ(make_change(change(Kind::Delete, 1)).outcome, ChangeOutcome::Made)
      << "a Delete of it has nothing left to do";
}

// The files a lock kept from going wait for the history to be free.
TEST_F(MakeChangeTest, ImagesALockKeptAreSettledOnceFree) {
  const std::string shot = images() + "/shot.png";
  // Deleting the row by plain SQL leaves its file behind, so only settle_images can remove it.
  // This has to come before the lock is taken, or the test's own DELETE would be refused.
  exec("DELETE FROM history WHERE id = 2");
  const auto holder = connect();
  ASSERT_EQ(sqlite3_exec(holder.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto unsettled = settle_images({shot});
  EXPECT_EQ(unsettled, std::vector<std::string>{shot});
  EXPECT_TRUE(fs::exists(shot));

  sqlite3_exec(holder.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  // Takes the list that the locked call returned, as a caller trying again would; an empty result
  // means no file is left waiting.
  EXPECT_TRUE(settle_images(unsettled).empty());
  EXPECT_FALSE(fs::exists(shot));
}

}  // namespace
}  // namespace teskpick
