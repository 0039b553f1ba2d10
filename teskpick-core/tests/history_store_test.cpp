/*
 * Exercises the history store against real SQLite files: how opening creates or completes the
 * schema and narrows file permissions, how listing orders, limits and filters rows, and how locks,
 * foreign files and odd tables surface as results or errors. Where a test needs an existing
 * history, it shapes the file first with raw SQL or chmod, then calls HistoryStore::open(). That
 * order matters, because opening itself changes the file. Results are checked through the store
 * and, for schema, row counts and mode, directly on the file. The image type check and the
 * directory lookup are tested without a database.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

using testing_store::StoreTest;

// Content and image are pasted in as SQL expressions, so the caller supplies the quotes, NULL or a
// CAST, while mime is quoted here. The hash follows the id: insert_row(7, 100) gives VALUES (7,
// 100, 'text/plain', 'x', NULL, 'h7'), so distinct ids satisfy the UNIQUE hash.
std::string insert_row(long long id, long long timestamp, const std::string& mime = "text/plain",
                       const std::string& content = "'x'", const std::string& image = "NULL") {
  return "INSERT INTO history VALUES (" + std::to_string(id) + ", " + std::to_string(timestamp) +
         ", '" + mime + "', " + content + ", " + image + ", 'h" + std::to_string(id) + "');";
}

unsigned permission_bits(const std::string& path) {
  // Zeroed because a failed stat is recorded without stopping the test; the caller then gets 0
  // instead of an indeterminate value.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Drops the file type but keeps setuid, setgid and sticky beside the nine rwx bits, so an
  // unexpected special bit fails the comparison as well.
  return info.st_mode & 07777;
}

TEST_F(StoreTest, FirstOpenCreatesDirectoryFileAndSchema) {
  ASSERT_FALSE(std::filesystem::exists(directory()));
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(permission_bits(database_path()), 0600u);
  EXPECT_EQ(count(), 0);
  auto entries = store->recent(200);
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty());

  auto connection = connect();
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection.get(),
                               "SELECT sql FROM sqlite_master WHERE name = 'history_ts'", -1, &raw,
                               nullptr),
            SQLITE_OK);
  // Declared after the connection and therefore destroyed before it.
  Statement statement(raw);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  // SQLite keeps the text of the CREATE statement, so this one comparison fixes the index's name,
  // column and descending order.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
               "CREATE INDEX history_ts ON history(timestamp DESC)");
}

TEST_F(StoreTest, ExistingTableGainsIndexKeepsRowsAndTightensMode) {
  exec(
      "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, "
      "mime_type TEXT NOT NULL, content TEXT, image_path TEXT, content_hash TEXT NOT NULL "
      "UNIQUE);" +
      insert_row(7, 100));
  // Set explicitly, so the starting mode does not depend on the umask of the test run.
  ASSERT_EQ(::chmod(database_path().c_str(), 0644), 0);

  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(count("1"), 1);
  auto connection = connect();
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection.get(),
                               "SELECT count(*) FROM sqlite_master WHERE name = 'history_ts'", -1,
                               &raw, nullptr),
            SQLITE_OK);
  Statement statement(raw);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(raw, 0), 1);
  EXPECT_EQ(permission_bits(database_path()), 0600u);
}

// Opening makes what the schema lacks and nothing else, and only a write makes the pins
// table, whatever of the schema a history already has.
TEST_F(StoreTest, OpenMakesTheMissingSchemaAndAWriteThePinsTable) {
  const std::string table =
      "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, "
      "mime_type TEXT NOT NULL, content TEXT, image_path TEXT, content_hash TEXT NOT NULL "
      "UNIQUE);";
  const std::string index = "CREATE INDEX history_ts ON history(timestamp DESC);";
  const std::string pins =
      "CREATE TABLE pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;";
  struct Case {
    const char* name;
    std::string before;  // SQL run on the file first; empty: no file at all
    bool opens;
    std::string after_open;  // the tables and indexes, "type name" a line, by name
  };
  // Name order puts history before history_ts, other and pins. The lists leave out what SQLite
  // adds by itself, such as sqlite_sequence for AUTOINCREMENT and the automatic index behind
  // UNIQUE.
  const std::string made = "table history\nindex history_ts\n";
  // Setting user_version yields a valid database without tables, which is a different start from
  // no file. In the last case opening must fail: tables and indexes share one namespace, so a
  // table called history_ts blocks the index.
  const Case cases[] = {
      {"no file", "", true, made},
      {"an empty database", "PRAGMA user_version = 1;", true, made},
      {"the table alone", table, true, made},
      {"the table and its index", table + index, true, made},
      {"the table, an index of another name", table + "CREATE INDEX other ON history(mime_type);",
       true, made + "index other\n"},
      {"everything, pins too", table + index + pins, true, made + "table pins\n"},
      {"a table where the index goes", table + "CREATE TABLE history_ts (x);", false,
       "table history\ntable history_ts\n"},
  };
  for (const auto& [name, before, opens, after_open] : cases) {
    SCOPED_TRACE(name);
    // The cases share one directory; without this, tables from the previous case, pins included,
    // would still be there.
    std::filesystem::remove_all(directory());
    // Only SQL that begins with the history table can take a row; the first two cases have no
    // table to insert into.
    const bool has_rows = before.starts_with(table);
    if (!before.empty()) exec(before + (has_rows ? insert_row(1, 10) : ""));

    auto store = HistoryStore::open();
    ASSERT_EQ(store.has_value(), opens);
    // Compared before anything is recorded, since the recording below adds the pins table.
    EXPECT_EQ(schema(), after_open);
    if (!opens) continue;
    if (has_rows) {
      EXPECT_EQ(count(), 1) << "the rows stay";
    }
    ASSERT_TRUE(testing_store::record_and_commit(
        *store, {"text/plain", "new", std::nullopt, "h-new"}, 100, 750));
    EXPECT_EQ(count_tables("pins"), 1) << "the recording made it";
  }
}

// Group and other lose their rights; the owner's bits are never widened, so a history
// made read-only stays read-only.
class StoreMode : public StoreTest,
                  public testing::WithParamInterface<std::pair<unsigned, unsigned>> {};

TEST_P(StoreMode, OpenTakesAwayGroupAndOtherBitsOnly) {
  const auto [before, after] = GetParam();
  // Seeded before the chmod, because modes such as 0444 would keep an ordinary user from writing
  // the row.
  seed(insert_row(1, 10));
  ASSERT_EQ(::chmod(database_path().c_str(), before), 0);
  EXPECT_TRUE(HistoryStore::open().has_value());
  EXPECT_EQ(permission_bits(database_path()), after);
}

INSTANTIATE_TEST_SUITE_P(Modes, StoreMode,
                         testing::Values(std::pair{0644u, 0600u}, std::pair{0666u, 0600u},
                                         std::pair{0600u, 0600u}, std::pair{0444u, 0400u},
                                         std::pair{0400u, 0400u}, std::pair{0640u, 0600u}));

// Root writes whatever the mode says, so the user's side of a read-only history is tried
// as another user: opening it twice must not make it writable for the second writer.
TEST_F(StoreTest, ReadOnlyHistoryStaysUnwritableForItsOwner) {
  seed(insert_row(1, 10));
  ASSERT_EQ(::chmod(database_path().c_str(), 0444), 0);
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    // Only root needs to hand the files over; any other user already owns them. The iterator does
    // not yield its starting directory, so that one is changed separately below.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(temp_.path().c_str(), kNobody, kNobody), 0);
  }
  // A separate process gives up root for good, while the parent keeps the rights it needs to
  // inspect and clean up.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child reports through its exit code: 3 for failing to change user, 4 and 5 for the first
  // and second open, 1 for an accepted recording, 0 for a refused one. Using _exit skips
  // destructors, so the child does not tear down the fixture the parent still uses.
  if (child == 0) {
    // The group goes first: once the user id is no longer root's, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    if (!HistoryStore::open().has_value()) ::_exit(4);
    auto store = HistoryStore::open();
    if (!store) ::_exit(5);
    const NewEntry entry{"text/plain", "secret", std::nullopt, "h2"};
    ::_exit(testing_store::record_and_commit(*store, entry, 20, 750).has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no meaningful exit code, so that is ruled out before reading
  // it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the second open let a recording in";
  EXPECT_EQ(permission_bits(database_path()), 0400u);
  EXPECT_EQ(count(), 1);
}

TEST_F(StoreTest, ListsTheNewestRowsNewestFirst) {
  // One transaction around all the inserts spares a commit to disk for each of the 250 rows.
  std::string rows = "BEGIN;";
  // Timestamps out of insertion order, so the ordering is the store's doing.
  for (int i = 0; i < 250; ++i) rows += insert_row(i + 1, (i * 7919) % 250 + 1000);
  seed(rows + "COMMIT;");

  auto entries = HistoryStore::open()->recent(200);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 200u);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    // 7919 and 250 share no factor, so the timestamps are 1000 to 1249, each once: i = 1 gives
    // 1169, i = 2 gives 1088. The newest 200 therefore run from 1249 down to 1050 without a gap.
    EXPECT_EQ((*entries)[i].timestamp, 1249 - static_cast<long long>(i));
  }
}

TEST_F(StoreTest, MapsEveryColumn) {
  // NULL and the empty string must stay apart: the first row's content comes back as nullopt, the
  // second's as "".
  seed(insert_row(1, 50, "image/png", "NULL", "'/tmp/a.png'") +
       insert_row(2, 40, "text/plain", "''"));
  auto entries = HistoryStore::open()->recent(200);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0], (ClipEntry{1, 50, "image/png", std::nullopt, "/tmp/a.png", "h1"}));
  EXPECT_TRUE(is_image((*entries)[0]));
  EXPECT_EQ((*entries)[1], (ClipEntry{2, 40, "text/plain", "", std::nullopt, "h2"}));
  EXPECT_FALSE(is_image((*entries)[1]));
}

// The slash is part of the prefix and case counts, but nothing has to follow it: "image/" passes,
// "image" and "Image/png" do not.
TEST(IsImage, NeedsTheWholePrefix) {
  const std::pair<const char*, bool> cases[] = {
      {"image/png", true},  {"image/", true},      {"image", false},
      {"Image/png", false}, {"text/plain", false}, {"", false},
  };
  for (const auto& [mime, want] : cases) {
    ClipEntry entry;
    entry.mime_type = mime;
    EXPECT_EQ(is_image(entry), want) << mime;
  }
}

struct BadRow {
  const char* name;
  std::string row;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of dumping
// the struct's bytes.
void PrintTo(const BadRow& row, std::ostream* out) { *out << row.name; }

class StoreBadRow : public StoreTest, public testing::WithParamInterface<BadRow> {};

// A row that does not fit is left out and the others are listed in order. The limit
// counts the rows read, the bad one included. The table is one that another program
// made without our NOT NULL constraints.
TEST_P(StoreBadRow, IsLeftOutOfTheListing) {
  exec(
      "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER, "
      "mime_type TEXT, content TEXT, image_path TEXT, content_hash TEXT UNIQUE);");
  // The odd row normally sorts between 40 and 20. SQLite ranks text above numbers, so '30 May'
  // comes first instead; either way a limit of 3 reads rows 4, 3 and 2 and lists 4 and 2.
  seed(insert_row(1, 10) + insert_row(2, 20) + GetParam().row + insert_row(4, 40));
  const auto ids = [](std::int64_t limit) {
    auto entries = HistoryStore::open()->recent(limit);
    EXPECT_TRUE(entries.has_value());
    std::vector<std::int64_t> listed;
    for (const auto& entry : entries.value_or(std::vector<ClipEntry>{})) {
      listed.push_back(entry.id);
    }
    return listed;
  };
  EXPECT_EQ(ids(200), (std::vector<std::int64_t>{4, 2, 1}));
  EXPECT_EQ(ids(3), (std::vector<std::int64_t>{4, 2}));
}

// CAST to TEXT relabels the bytes without validating them, which is how invalid UTF-8 gets into a
// text column; a bare x'' literal would be stored as a blob. The case names double as test names,
// so they are limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreBadRow,
    testing::Values(
        BadRow{"blob_content", insert_row(3, 30, "text/plain", "x'6869'")},
        BadRow{"real_timestamp",
               "INSERT INTO history VALUES (3, 30.5, 'text/plain', 'x', NULL, 'h3');"},
        BadRow{"text_timestamp",
               "INSERT INTO history VALUES (3, '30 May', 'text/plain', 'x', NULL, 'h3');"},
        BadRow{"null_mime_type", "INSERT INTO history VALUES (3, 30, NULL, 'x', NULL, 'h3');"},
        BadRow{"blob_hash", "INSERT INTO history VALUES (3, 30, 'text/plain', 'x', NULL, x'33');"},
        BadRow{"invalid_utf8_content", insert_row(3, 30, "text/plain", "CAST(x'61ff62' AS TEXT)")},
        BadRow{"invalid_utf8_path",
               insert_row(3, 30, "image/png", "NULL", "CAST(x'c0af' AS TEXT)")},
        BadRow{"invalid_utf8_mime_type",
               "INSERT INTO history VALUES (3, 30, CAST(x'ff' AS TEXT), 'x', NULL, 'h3');"},
        BadRow{
            "invalid_utf8_hash",
            "INSERT INTO history VALUES (3, 30, 'text/plain', 'x', NULL, CAST(x'fe' AS TEXT));"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, OpeningAFileThatIsNoDatabaseFails) {
  std::filesystem::create_directories(directory());
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // store opens it. SQLite reads the header lazily, so the error appears only once opening touches
  // the content.
  std::ofstream(database_path()) << std::string(4096, 'z');
  auto store = HistoryStore::open();
  ASSERT_FALSE(store.has_value());
  const auto* failure = std::get_if<SqliteFailure>(&store.error().cause);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->primary_code, SQLITE_NOTADB);
}

TEST_F(StoreTest, TableWithoutAColumnFailsTheListing) {
  // The timestamp column is enough for the index, so opening succeeds; the absent columns matter
  // only when the listing selects them.
  exec("CREATE TABLE history (id INTEGER PRIMARY KEY, timestamp INTEGER, mime_type TEXT);");
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto entries = store->recent(200);
  ASSERT_FALSE(entries.has_value());
  EXPECT_TRUE(std::holds_alternative<SqliteFailure>(entries.error().cause));
}

// The recording program may hold the database locked for a moment: the store waits.
TEST_F(StoreTest, WaitsForAShortExclusiveLock) {
  seed(insert_row(1, 10));
  std::promise<void> locked;
  std::thread holder([&] {
    auto connection = connect();
    sqlite3_exec(connection.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sqlite3_exec(connection.get(), "COMMIT", nullptr, nullptr, nullptr);
  });
  // Without this wait the store could open before the lock is taken, and the test would pass
  // without any waiting.
  locked.get_future().wait();
  auto store = HistoryStore::open();
  auto entries = store ? store->recent(200) : std::unexpected(store.error());
  // Joined before the assertion, which may return early: destroying a joinable thread terminates
  // the program.
  holder.join();
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 1u);
}

TEST(HistoryDir, FollowsTheDataDirectory) {
  testing_support::ScopedEnv env;
  // A relative XDG_DATA_HOME is ignored, as the XDG standard asks, so the path falls back to HOME.
  env.set("HOME", "/home/u").set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(history_dir(), "/home/u/.local/share/teskpick");
  env.set("XDG_DATA_HOME", "/srv/data/");
  EXPECT_EQ(history_dir(), "/srv/data/teskpick");
  // Without a value the result is root's directory, whatever the two variables set above say.
  EXPECT_EQ(history_dir_for(std::nullopt), "/root/.local/share/teskpick");
}

}  // namespace
}  // namespace teskpick
