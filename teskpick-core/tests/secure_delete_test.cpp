// A copied secret that is removed from the history leaves no readable trace in its files,
// whichever way it goes, even where SQLite would otherwise only let go of deleted bytes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_store::StoreTest;

// The last connection this process opened, and every one with secure delete off, as it
// is in SQLite's own default: some builds turn it on, which would leave nothing to show.
sqlite3* last_opened = nullptr;

int as_plain_sqlite(sqlite3* connection, const char**, const sqlite3_api_routines*) {
  last_opened = connection;
  return sqlite3_exec(connection, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
}

class PlainSqlite {
 public:
  PlainSqlite() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(as_plain_sqlite)); }
  PlainSqlite(const PlainSqlite&) = delete;
  PlainSqlite& operator=(const PlainSqlite&) = delete;
  ~PlainSqlite() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(as_plain_sqlite));
    last_opened = nullptr;
  }
};

class SecureDeleteTest : public StoreTest {
 protected:
  // Whether `secret` is anywhere in history.db or a file SQLite keeps beside it.
  bool in_the_files(const std::string& secret) const {
    for (const auto& file : fs::directory_iterator(directory())) {
      if (!file.path().filename().string().starts_with("history.db")) continue;
      std::ifstream stream(file.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(stream),
                              std::istreambuf_iterator<char>()};
      if (bytes.find(secret) != std::string::npos) return true;
    }
    return false;
  }

  PlainSqlite plain_;
};

TEST_F(SecureDeleteTest, TheStoresConnectionOverwritesWhatItDeletes) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  ASSERT_NE(last_opened, nullptr);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(last_opened, "PRAGMA secure_delete", -1, &raw, nullptr), SQLITE_OK);
  Statement statement(raw);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(raw, 0), 1);
}

TEST_F(SecureDeleteTest, ARemovedSecretLeavesNoTraceInTheFiles) {
  const std::string text_secret = "text-secret-K9w4q";
  // Over several pages, each of which holds the marker.
  const std::string blob_marker = "blob-secret-Q7x2z";
  std::string blob;
  while (blob.size() < 20000) blob += blob_marker + std::string(100, '\0') + "\x01\xfe";
  const NewEntry secret{"text/plain;charset=utf-8", text_secret, std::nullopt, "hash-secret"};
  const std::vector<EntryFormat> formats = {{{"text/plain;charset=utf-8"}, std::nullopt},
                                            {{"application/x-secret"}, blob}};
  const auto commit_step = [](HistoryStore& store, auto step) {
    auto transaction = store.begin_write();
    ASSERT_TRUE(transaction.has_value());
    step(*transaction);
    ASSERT_TRUE(commit(*transaction).has_value());
  };

  struct Case {
    const char* name;
    std::function<void(HistoryStore&, std::int64_t id)> remove;
    bool text_goes = true;  // or only the blob: the copy's text is still in the history
    bool leaves_traces = false;
  };
  const Case cases[] = {
      {"the picker's Delete",
       [](HistoryStore& store, std::int64_t id) {
         ASSERT_TRUE(store.delete_entry(id).has_value());
       }},
      {"clearing",
       [](HistoryStore& store, std::int64_t) {
         ASSERT_TRUE(testing_store::clear_and_commit(store).has_value());
       }},
      {"the limit, at the next copy",
       [](HistoryStore& store, std::int64_t) {
         NewEntry next{"text/plain", "next", std::nullopt, "hash-next"};
         ASSERT_TRUE(testing_store::record_and_commit(store, next, 200, 1).has_value());
       }},
      {"the age limit",
       [&](HistoryStore& store, std::int64_t) {
         commit_step(store, [&](const WriteTransaction& transaction) {
           ASSERT_TRUE(store.expire(transaction, 150).has_value());
         });
       }},
      {"a cleared copy, the newest",
       [](HistoryStore& store, std::int64_t) {
         EXPECT_EQ(store.forget_newest("hash-secret", 0), true);
       }},
      {"a cleared copy, by its hash",
       [](HistoryStore& store, std::int64_t) {
         EXPECT_EQ(store.forget_entry("hash-secret", 0), true);
       }},
      {"the same text copied again, without the other format",
       [&](HistoryStore& store, std::int64_t) {
         ASSERT_TRUE(testing_store::record_and_commit(store, secret, 200, 750).has_value());
       },
       false},
      // The check's own control: a connection that lets go of deleted bytes leaves them.
      {"a plain DELETE of another program",
       [this](HistoryStore&, std::int64_t id) {
         exec("DELETE FROM history WHERE id = " + std::to_string(id));
       },
       true, true},
  };
  for (const auto& [name, remove, text_goes, leaves_traces] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(directory());
    {
      auto store = HistoryStore::open();
      ASSERT_TRUE(store.has_value());
      auto recorded = testing_store::record_and_commit(*store, secret, formats, 100, 750);
      ASSERT_TRUE(recorded.has_value());
      ASSERT_TRUE(in_the_files(text_secret));
      ASSERT_TRUE(in_the_files(blob_marker));
      remove(*store, recorded->id);
    }
    EXPECT_EQ(in_the_files(blob_marker), leaves_traces);
    if (text_goes) {
      EXPECT_EQ(in_the_files(text_secret), leaves_traces);
    }
  }
}

}  // namespace
}  // namespace teskpick
