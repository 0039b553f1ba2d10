// Runs the real picker in a private headless compositor with a private home: its own
// data, cache and runtime directories, and a history seeded by the test.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_compositor.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "screen_image.hpp"
#include "sqlite_handles.hpp"
#include "temp_dir.hpp"

namespace teskpick::testing_picker {

struct Row {
  long long timestamp;
  std::string mime_type;
  std::string content_sql = "NULL";  // an SQL expression
  std::string image_path_sql = "NULL";
};

// Rows for seed(), newest first when their ages grow: each `age` seconds before kNow.
inline constexpr long long kNow = 1'900'000'000;
// `text` as an SQL string literal.
std::string sql_text(const std::string& text);
Row text_row(long long age, const std::string& content);
Row png_row(long long age, const std::string& path);

// Red and blue squares of 3 pixels, 768 by 288: its thumbnail in "large" (256 by 96) is
// a checkerboard of single pixels, red at the top left, which no scaling up or down
// leaves standing. Its "normal" one (128 by 48) is plain purple.
inline constexpr testing_support::Rgb kRed{255, 0, 0};
inline constexpr testing_support::Rgb kBlue{0, 0, 255};
std::string checkerboard_png();

// How much of `screen`, from the top left of its red, shows a checkerboard of single
// pixels of `width` by `height` (a thumbnail's device pixels): 1 where a thumbnail of
// the checkerboard's "large" entry is drawn pixel for pixel.
double checkerboard_share(const testing_support::ScreenImage& screen, int width, int height);

// Another program's hold on the history, as a backup or a database browser left open
// takes it: BEGIN EXCLUSIVE, which keeps every other connection from reading or writing
// until it is released (or the hold ends).
class HistoryHold {
 public:
  explicit HistoryHold(const std::string& db_path);
  ~HistoryHold() { release(); }
  HistoryHold(const HistoryHold&) = delete;
  HistoryHold& operator=(const HistoryHold&) = delete;

  bool held() const { return held_; }
  // Ends the transaction without writing anything.
  void release();

 private:
  Connection db_;
  bool held_ = false;
};

class PickerTest : public testing_support::CompositorTest {
 protected:
  PickerTest();

  std::string history_db() const { return home_ / "data/teskpick/history.db"; }
  std::string lock_file() const { return compositor_.runtime_dir() + "/teskpick.pid"; }
  // Creates the database with the program's schema and these rows (ids from 1).
  void seed(const std::vector<Row>& rows) const;
  long long count_rows(const std::string& where = "1") const;
  // The entries pinned, as the history says.
  long long count_pinned() const;
  // Whether `pid` has the history open at this moment: a picker opens it for each use
  // and closes it again at once, so it is open while a use waits for a lock.
  bool has_history_open(pid_t pid) const;
  // Waits until `pid` has been seen trying the history: open, then closed again.
  bool tried_the_history(pid_t pid) const;

  // Starts the picker with WAYLAND_DEBUG=client, so its first frame can be seen.
  std::unique_ptr<testing_support::Process> launch(const std::vector<std::string>& args = {}) const;
  // Waits until the picker has attached a buffer to its surface: it is on screen.
  static bool wait_for_first_frame(const testing_support::Process& picker);
  // Starts the picker and waits until it is on screen.
  std::unique_ptr<testing_support::Process> open_picker() const;
  // Waits for the picker to end by itself; its status, or -1.
  static int exit_status(testing_support::Process& picker);
  // What the clipboard holds once it holds `expected`, or what it last held when that
  // does not happen within a few seconds ("(nothing copied)" for an empty clipboard):
  // wl-copy serves the data a moment after the picker hands it over.
  std::string clipboard_after_copy(const std::string& expected, const std::string& type = {}) const;
  // The picker's own standard error, without the protocol trace.
  static std::string diagnostics(const std::string& stderr_text);

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_;
};

}  // namespace teskpick::testing_picker
