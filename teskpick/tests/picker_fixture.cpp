/*
 * Seeds a history database, launches the picker in the fixture's compositor and watches it from
 * outside: through SQLite, /proc, the protocol trace on standard error, and the clipboard. The
 * constructor sets the environment first, so that the store opened in seed() and the picker
 * started later resolve to the directories under home_. The picker acts in its own time, so its
 * progress is awaited by polling and not assumed. The row counts and seed() use a connection of
 * their own and close it before returning, while HistoryHold keeps its lock on purpose.
 */
#include "picker_fixture.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "crafted_images.hpp"
#include "history_store.hpp"

namespace teskpick::testing_picker {

// Doubles each single quote, so it's becomes 'it''s'; other characters, newlines included, pass
// through unchanged.
std::string sql_text(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

Row text_row(long long age, const std::string& content) {
  return {kNow - age, "text/plain;charset=utf-8", sql_text(content)};
}

Row png_row(long long age, const std::string& path) {
  return {kNow - age, "image/png", "NULL", sql_text(path)};
}

std::string checkerboard_png() {
  return testing_support::png_image(
      {768, 288, 8, 2, false}, [](std::uint32_t x, std::uint32_t y, int channel) -> std::uint16_t {
        // Integer division numbers the squares: (4, 0) gives 1 + 0, odd, so blue; (4, 3) gives 1 +
        // 1, even, so red. Green stays 0 in both.
        const bool red = (x / 3 + y / 3) % 2 == 0;
        return channel == (red ? 0 : 2) ? 255 : 0;
      });
}

double checkerboard_share(const testing_support::ScreenImage& screen, int width, int height) {
  const auto red = screen.bounds_of(kRed);
  // Keeps every read below inside the screen; a screen without red scores 0 as well.
  if (!red || red->x + width > screen.width() || red->y + height > screen.height()) return 0;
  // Allows slight colour drift but no blending: a purple of 128, 0, 128 is 127 away from red and
  // does not count.
  const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
  int matching = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const testing_support::Rgb expected = (x + y) % 2 == 0 ? kRed : kBlue;
      const testing_support::Rgb seen = screen.at(red->x + x, red->y + y);
      if (near(seen.r, expected.r) && near(seen.g, expected.g) && near(seen.b, expected.b)) {
        ++matching;
      }
    }
  }
  return static_cast<double>(matching) / (width * height);
}

HistoryHold::HistoryHold(const std::string& db_path) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open(db_path.c_str(), &raw);
  // SQLite usually hands out a handle even when opening fails, so ownership is taken before the
  // result is checked.
  db_.reset(raw);
  held_ = opened == SQLITE_OK &&
          sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void HistoryHold::release() {
  // The flag makes a second call harmless, as when the destructor follows an explicit release.
  if (held_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  held_ = false;
}

PickerTest::PickerTest() {
  env_.set("HOME", home_.str())
      .set("XDG_DATA_HOME", home_ / "data")
      .set("XDG_CACHE_HOME", home_ / "cache")
      .unset("HYPRLAND_INSTANCE_SIGNATURE");
}

void PickerTest::seed(const std::vector<Row>& rows) const {
  // Must come first: opening the store creates the history table that the inserts rely on.
  ASSERT_TRUE(HistoryStore::open().has_value());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &db), SQLITE_OK);
  std::string sql = "BEGIN;";
  long long id = 1;
  for (const Row& row : rows) {
    // Only the two _sql fields may be expressions, such as x'6869' for a BLOB. The mime type is
    // quoted but not escaped, so it must hold no quote. Tests name rows by these hashes: the
    // second row is hash2.
    sql += "INSERT INTO history VALUES (" + std::to_string(id) + ", " +
           std::to_string(row.timestamp) + ", '" + row.mime_type + "', " + row.content_sql + ", " +
           row.image_path_sql + ", 'hash" + std::to_string(id) + "');";
    ++id;
  }
  sql += "COMMIT;";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

long long PickerTest::count_rows(const std::string& where) const {
  sqlite3* db = nullptr;
  sqlite3_open(history_db().c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = "SELECT count(*) FROM history WHERE " + where;
  // Stays -1 when the query fails, for instance on a locked database, so a failure is not mistaken
  // for zero rows.
  long long count = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    count = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

long long PickerTest::count_pinned() const {
  // The pins table is made at the first pin: none yet, no pins.
  if (count_rows("EXISTS (SELECT 1 FROM sqlite_schema WHERE name = 'pins')") == 0) return 0;
  return count_rows("content_hash IN (SELECT content_hash FROM pins)");
}

bool PickerTest::has_history_open(pid_t pid) const {
  namespace fs = std::filesystem;
  std::error_code error;
  auto descriptor = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && descriptor != fs::directory_iterator(); descriptor.increment(error)) {
    std::error_code gone;  // closed since it was listed
    const auto target = fs::read_symlink(descriptor->path(), gone);
    // Compares the files themselves, not path spellings; sockets and pipes name no real file and
    // do not match.
    if (!gone && fs::equivalent(target, history_db(), gone)) return true;
  }
  return false;
}

bool PickerTest::tried_the_history(pid_t pid) const {
  // The order matters: waiting only for "closed" would succeed before the picker had even begun.
  return testing_support::wait_until([&] { return has_history_open(pid); }) &&
         testing_support::wait_until([&] { return !has_history_open(pid); });
}

std::unique_ptr<testing_support::Process> PickerTest::launch(
    const std::vector<std::string>& args) const {
  std::vector<std::string> argv{TESKPICK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  testing_support::SpawnOptions options;
  options.environment["WAYLAND_DEBUG"] = "client";
  return std::make_unique<testing_support::Process>(argv, options);
}

bool PickerTest::wait_for_first_frame(const testing_support::Process& picker) {
  static const std::regex attach(R"(-> wl_surface#\d+\.attach\(wl_buffer#)");
  return testing_support::wait_until([&] { return std::regex_search(picker.err_so_far(), attach); },
                                     std::chrono::seconds(10));
}

std::string PickerTest::clipboard_after_copy(const std::string& expected,
                                             const std::string& type) const {
  std::string seen;
  testing_support::wait_until(
      [&] {
        const auto pasted = compositor_.paste(type);
        // Kept outside the lambda so that a timeout still returns the last content seen. A test
        // expecting nothing to be copied therefore waits the full five seconds.
        seen = pasted.exit_code == 0 ? pasted.out : "(nothing copied)";
        return seen == expected;
      },
      std::chrono::seconds(5));
  return seen;
}

std::string PickerTest::diagnostics(const std::string& stderr_text) {
  std::istringstream lines(stderr_text);
  std::string line;
  std::string kept;
  static const std::regex trace(R"(^\[\s*\d+\.\d+\])");
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, trace)) kept += line + "\n";
  }
  return kept;
}

std::unique_ptr<testing_support::Process> PickerTest::open_picker() const {
  auto picker = launch();
  EXPECT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  return picker;
}

int PickerTest::exit_status(testing_support::Process& picker) {
  const auto result = picker.wait(std::chrono::seconds(10));
  EXPECT_TRUE(result.exited) << diagnostics(result.err);
  return result.exited ? result.exit_code : -1;
}

}  // namespace teskpick::testing_picker
