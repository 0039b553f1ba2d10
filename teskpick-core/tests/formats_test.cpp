// The other formats of a copy: kept beside its row, given back as they were, and gone
// wherever the row goes.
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

// The hash is made from the content, so two entries of text("a") count as the same copy, and tests
// can name a row to the store as "hash-kept" or "hash-gone".
NewEntry text(const std::string& content) {
  return {"text/plain;charset=utf-8", content, std::nullopt, "hash-" + content};
}

// Every byte value, NULs among them, in a blob spanning several pages.
std::string binary_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // 7 is odd, so each run of 256 bytes goes through all 256 values, and i / 256 shifts every run
  // by one: byte 0 is 0, byte 256 is 1. Swapped or repeated runs would therefore show.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

// Tests write through `record` and look back in two ways: `formats_of` asks a newly opened store,
// while `count_formats` and `file_bytes` go around the store, to find leftovers or changes that it
// would not report.
class FormatsTest : public StoreTest {
 protected:
  // The id of the copy's new row; fails the test when it is not recorded.
  std::int64_t record(HistoryStore& store, const NewEntry& entry,
                      const std::vector<EntryFormat>& formats, std::int64_t now,
                      std::int64_t max_items = 750) {
    auto recorded = testing_store::record_and_commit(store, entry, formats, now, max_items);
    // An ASSERT cannot be used in a function that returns a value, so a failure is noted here and
    // the test goes on with -1 as the id.
    EXPECT_TRUE(recorded.has_value());
    return recorded ? recorded->id : -1;
  }

  std::vector<EntryFormat> formats_of(std::int64_t id) {
    auto store = HistoryStore::open();
    EXPECT_TRUE(store.has_value());
    auto formats = store->formats(id);
    EXPECT_TRUE(formats.has_value());
    // A failed read comes back as an empty list; only the EXPECT above tells it from an entry
    // without formats.
    return formats.value_or(std::vector<EntryFormat>{});
  }

  // Formats rows, read behind the store's back.
  long long count_formats(const std::string& where = "1") const {
    auto connection = connect();
    sqlite3_stmt* raw = nullptr;
    // `where` goes into the SQL as it stands and must be a whole condition; the default 1 holds
    // for every row. The table exists only once a copy has kept formats, and before that the
    // prepare fails.
    const std::string sql = "SELECT count(*) FROM formats WHERE " + where;
    EXPECT_EQ(sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK);
    Statement statement(raw);
    EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
    return sqlite3_column_int64(raw, 0);
  }

  std::string file_bytes() const {
    std::ifstream file(database_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
};

TEST_F(FormatsTest, AreGivenBackByteExactInTheirOrder) {
  std::vector<std::string> many_names;
  for (int i = 0; i < 60; ++i) many_names.push_back("application/x-name-" + std::to_string(i));
  // Each format tries something that storage could lose: nullopt against an empty string, NULs
  // inside and at the end, a large blob, sixty names on one format. The strings with NULs are
  // given their lengths, 7 and 8, because one built from the literal alone would stop at the first
  // NUL. Comparing vectors checks the order as well.
  const std::vector<EntryFormat> formats = {
      {{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING"}, std::nullopt},
      {{"text/html"}, "<b>bold</b>"},
      {{"application/x-nuls"}, std::string("\0a\0\0b\xff\0", 7)},
      {{"application/x-empty"}, ""},
      {{"image/png", "image/x-png"}, binary_bytes(70000)},
      {many_names, "many"},
      {{"text/x-moz-url"}, std::string("h\0t\0t\0p\0", 8)},
  };
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  const std::int64_t plain = record(*store, text("plain"), {}, 100);
  // No table of formats exists yet, and the store must answer with an empty list rather than an
  // error.
  EXPECT_EQ(formats_of(plain), std::vector<EntryFormat>{}) << "before any copy kept formats";

  const std::int64_t rich = record(*store, text("rich"), formats, 200);
  auto listed = store->recent(1);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, rich) << "the recording names its own row";
  EXPECT_EQ(formats_of(rich), formats);
  EXPECT_EQ(formats_of(plain), std::vector<EntryFormat>{}) << "a copy without formats has none";
  EXPECT_EQ(formats_of(rich + 1), std::vector<EntryFormat>{}) << "an id of no row";
}

// Names are kept one a line: what cannot be one is no name any program could ask for.
TEST_F(FormatsTest, NamesThatCannotBeKeptAreLeftOutAndAFormatWithoutNamesWithThem) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  // Of the first format's four names only "text/plain" stays: the others are empty, hold a newline
  // or hold a NUL (the length 5 keeps the NUL and the x after it). The second format loses both
  // its names, and its content "2" goes with them.
  const std::int64_t id = record(*store, text("a"),
                                 {{{"", "two\nlines", "text/plain", std::string("nul\0x", 5)}, "1"},
                                  {{"only\nbad", ""}, "2"},
                                  {{"text/html"}, "3"}},
                                 100);
  EXPECT_EQ(formats_of(id),
            (std::vector<EntryFormat>{{{"text/plain"}, "1"}, {{"text/html"}, "3"}}));
}

// Formats of no entry would stay for good: no trigger ever takes them.
TEST_F(FormatsTest, AreKeptOnlyBesideARow) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  auto transaction = store->begin_write();
  ASSERT_TRUE(transaction.has_value());
  // Nothing has been recorded, so no row has the id 42.
  auto added = store->add_formats(*transaction, 42, {{{"text/html"}, "x"}});
  ASSERT_FALSE(added.has_value());
  EXPECT_TRUE(std::holds_alternative<NoRow>(added.error().cause));
  // The refusal leaves the transaction usable. It is committed rather than dropped, since a
  // rollback would hide a table made before the refusal.
  ASSERT_TRUE(commit(*transaction).has_value());
  EXPECT_EQ(count_tables("formats"), 0);
}

// A history of today's schema, pins and all, opens and reads as it is; only a copy kept
// with formats makes their table and its trigger.
TEST_F(FormatsTest, ATodaysHistoryStaysAsItIsUntilACopyKeepsFormats) {
  {
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    record(*store, text("a"), {}, 100);
    record(*store, text("b"), {}, 200);
    // Pinned before the snapshot, so that whatever pinning adds to the schema is already part of
    // `todays`.
    ASSERT_TRUE(store->set_pinned("hash-a", true).has_value());
  }
  // The block above has destroyed its store, so the snapshot is taken with that store closed.
  const std::string todays = schema();
  const std::string bytes = file_bytes();
  {
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(store->recent(10).has_value());
    EXPECT_TRUE(store->pinned_entries().has_value());
    // Asking for formats must not make their table either; the byte comparison below would show
    // it.
    EXPECT_EQ(store->formats(1), std::vector<EntryFormat>{});
  }
  EXPECT_EQ(file_bytes(), bytes) << "opening and reading wrote nothing";

  {
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    const std::int64_t id = record(*store, text("c"), {}, 300);
    ASSERT_TRUE(store->delete_entry(id).has_value());
    ASSERT_TRUE(testing_store::clear_and_commit(*store).has_value());
  }
  // Rows were written this time, so the bytes may differ and only the schema is compared.
  EXPECT_EQ(schema(), todays) << "recording, deleting and clearing without formats";

  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  record(*store, text("d"), {{{"text/html"}, "<p>d</p>"}}, 400);
  // Exactly two objects are new, and the text of the old ones is unchanged.
  EXPECT_EQ(schema(), "table formats\ntrigger formats_follow_history\n" + todays);
}

// However a row goes, and whichever program removes it, its formats go with it; the
// formats of the rows that stay are untouched.
TEST_F(FormatsTest, GoWhereverTheirRowGoes) {
  const std::vector<EntryFormat> kept_formats = {{{"text/plain"}, std::nullopt},
                                                 {{"text/html"}, "<i>kept</i>"}};
  const std::vector<EntryFormat> gone_formats = {{{"text/plain"}, std::nullopt},
                                                 {{"text/html"}, "<i>gone</i>"},
                                                 {{"application/x-blob"}, binary_bytes(9000)}};
  struct Case {
    const char* name;
    // Removes the row `gone`, the newest; the pinned row `kept` stays unless told.
    std::function<void(HistoryStore&, std::int64_t gone)> remove;
    bool pinned_goes = false;
  };
  // Every case starts with `kept`, pinned and dated 100, and `gone`, dated 200. In the limit's
  // case a third copy arrives with max_items at 1, so `gone` has to make room while the pin holds
  // `kept`.
  const Case cases[] = {
      {"the picker's Delete",
       [](HistoryStore& store, std::int64_t gone) {
         // A failed ASSERT returns from the lambda only, so the checks after `remove` still run.
         ASSERT_TRUE(store.delete_entry(gone).has_value());
       }},
      {"clearing",
       [](HistoryStore& store, std::int64_t) {
         ASSERT_TRUE(testing_store::clear_and_commit(store).has_value());
       }},
      {"clearing with the pinned entries",
       [](HistoryStore& store, std::int64_t) {
         auto transaction = store.begin_write();
         ASSERT_TRUE(transaction.has_value());
         // The second argument takes the pinned rows too, hence the `true` for pinned_goes that
         // ends this case.
         ASSERT_TRUE(store.clear(*transaction, true).has_value());
         ASSERT_TRUE(commit(*transaction).has_value());
       },
       true},
      {"the limit, at the next copy",
       [this](HistoryStore& store, std::int64_t) { record(store, text("next"), {}, 300, 1); }},
      {"the age limit",
       [](HistoryStore& store, std::int64_t) {
         auto transaction = store.begin_write();
         ASSERT_TRUE(transaction.has_value());
         // Both rows are dated before 250, so age alone would take both; `kept` stays because it
         // is pinned.
         ASSERT_TRUE(store.expire(*transaction, 250).has_value());
         ASSERT_TRUE(commit(*transaction).has_value());
       }},
      {"a cleared copy, the newest",
       [](HistoryStore& store, std::int64_t) {
         // `gone` meets both conditions: it is the newest entry, and its date of 200 lies after
         // the bound 0.
         EXPECT_EQ(store.forget_newest("hash-gone", 0), true);
       }},
      {"a cleared copy, by its hash",
       [](HistoryStore& store, std::int64_t) {
         EXPECT_EQ(store.forget_entry("hash-gone", 0), true);
       }},
      {"the same content copied again, without formats",
       [this](HistoryStore& store, std::int64_t) { record(store, text("gone"), {}, 300); }},
      {"another program's plain DELETE",
       [this](HistoryStore&, std::int64_t gone) {
         // The store passed in is left unused: with a plain DELETE, only the trigger inside the
         // database can take the formats along.
         exec("DELETE FROM history WHERE id = " + std::to_string(gone));
       }},
  };
  for (const auto& [name, remove, pinned_goes] : cases) {
    SCOPED_TRACE(name);
    // The last round's store was destroyed at the end of its round, so the folder goes with none
    // open and each case starts from an empty history.
    fs::remove_all(directory());
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    const std::int64_t kept = record(*store, text("kept"), kept_formats, 100);
    ASSERT_TRUE(store->set_pinned("hash-kept", true).has_value());
    const std::int64_t gone = record(*store, text("gone"), gone_formats, 200);
    // Checked before the removal, because the count of 0 afterwards would also pass if the formats
    // had never been kept.
    ASSERT_EQ(formats_of(gone), gone_formats);

    remove(*store, gone);
    EXPECT_EQ(count("id = " + std::to_string(gone)), 0) << "the row went";
    // This holds for the repeated copy too: its new row has an id of its own, and `gone` still
    // means the old one.
    EXPECT_EQ(count_formats("entry_id = " + std::to_string(gone)), 0);
    EXPECT_EQ(formats_of(kept), pinned_goes ? std::vector<EntryFormat>{} : kept_formats);
    // Counted over the whole table, so leftovers under any id show; the 2 are the text/plain and
    // text/html of `kept`.
    EXPECT_EQ(count_formats(), pinned_goes ? 0 : 2) << "no formats of another row";
  }
}

TEST_F(FormatsTest, ACopyOfTheSameContentComesWithItsOwnFormatsOnly) {
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  const std::int64_t first =
      record(*store, text("a"), {{{"text/html"}, "<b>a</b>"}, {{"text/rtf"}, "{a}"}}, 100);
  // One format under a new name, against two before: merging them would give three, and keeping
  // the old ones two.
  const std::vector<EntryFormat> again_formats = {{{"text/x-markdown"}, "**a**"}};
  // The same content gives the same hash, so this copy takes the place of the first row, under a
  // new id.
  const std::int64_t again = record(*store, text("a"), again_formats, 200);
  EXPECT_NE(again, first);
  EXPECT_EQ(formats_of(again), again_formats);
  EXPECT_EQ(count_formats(), 1) << "the first copy's formats went with its row";
}

}  // namespace
}  // namespace teskpick
