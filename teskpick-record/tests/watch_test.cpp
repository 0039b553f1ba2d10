// The recorder's own watcher, `teskpick-record --watch`, in a headless sway: copies made
// the way applications make them (teskpick-clip-source, through data control), recorded
// with every format they offered, kept out when they are a password manager's, forgotten
// when cleared; sources that hang or flood it, a history held locked, the standard
// protocol's name, and the watcher's own life: one per display, its end by a signal or
// with the display.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "entry_format.hpp"
#include "file_bytes.hpp"
#include "headless_compositor.hpp"
#include "history_store.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "sqlite_handles.hpp"
#include "temp_dir.hpp"
#include "text_lines.hpp"
#include "wayland_filter.hpp"

namespace teskpick {
namespace {

using testing_support::Process;
using testing_support::SpawnOptions;
using testing_support::wait_until;

constexpr const char* kText = "text/plain;charset=utf-8";
constexpr const char* kPrefix = "teskpick-record: ";
// Long enough for a watcher to give up a read that never ends and go on to the next copy.
constexpr std::chrono::seconds kPatience{30};

std::string offer(const std::string& type, const std::string& bytes) { return type + "=" + bytes; }

class WatchTest : public testing_support::CompositorTest {
 protected:
  WatchTest() { env_.set("XDG_DATA_HOME", home_ / "data").set("XDG_CACHE_HOME", home_ / "cache"); }

  std::string history_db() const { return home_ / "data/teskpick/history.db"; }

  // Starts a watcher with these options and waits until it records: a first copy, made
  // once it runs, is in the history. None (and a failure) when that does not happen.
  std::unique_ptr<Process> start_watcher(std::vector<std::string> args = {},
                                         const SpawnOptions& options = {}) {
    args.insert(args.begin(), {TESKPICK_RECORD_BINARY, "--watch"});
    auto watcher = std::make_unique<Process>(args, options);
    const std::string first = "the watcher is up " + std::to_string(++started_);
    copy(first);
    if (wait_until([&] { return recorded(first) || !watcher->running(); }) && recorded(first)) {
      return watcher;
    }
    ADD_FAILURE() << "no watcher records: " << watcher->err_so_far();
    return nullptr;
  }

  // Sets the clipboard (or the primary selection, with "--primary" among `args`) with
  // teskpick-clip-source and these options, once it has; the source serves until
  // another copy takes the selection.
  Process& set_selection(std::vector<std::string> args) {
    args.insert(args.begin(), TESKPICK_CLIP_SOURCE);
    Process& source = *sources_.emplace_back(std::make_unique<Process>(args));
    EXPECT_TRUE(wait_until([&] { return source.out_so_far() == "ready\n"; }))
        << source.err_so_far();
    return source;
  }

  void copy(const std::string& text) { set_selection({"--offer", offer(kText, text)}); }
  void select(const std::string& text) {
    set_selection({"--primary", "--offer", offer(kText, text)});
  }

  // set_selection() with a log of the types asked of the source, once the watcher has
  // asked for one: the copy was seen, and the next one may take its place as a person's
  // next copy does. The log's path.
  std::string set_selection_seen(std::vector<std::string> args) {
    const std::string log = home_ / ("source-" + std::to_string(++logs_) + ".log");
    args.insert(args.begin(), {"--log", log});
    set_selection(args);
    EXPECT_TRUE(wait_until([&] { return !testing_support::file_bytes(log).empty(); }))
        << "the watcher asked nothing of the copy";
    return log;
  }

  static std::vector<ClipEntry> history() {
    auto store = HistoryStore::open();
    if (!store) return {};
    return store->recent(1000).value_or(std::vector<ClipEntry>{});
  }

  static std::optional<ClipEntry> entry_with(const std::string& text) {
    for (ClipEntry& entry : history()) {
      if (entry.content == text) return std::move(entry);
    }
    return std::nullopt;
  }
  static bool recorded(const std::string& text) { return entry_with(text).has_value(); }

  // Waits until `text` is the newest entry.
  static bool wait_for_top(const std::string& text,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return wait_until(
        [&] {
          const auto entries = history();
          return !entries.empty() && entries.front().content == text;
        },
        limit);
  }

  static void expect_one_line(const std::string& err) {
    EXPECT_TRUE(err.starts_with(kPrefix)) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_;
  std::vector<std::unique_ptr<Process>> sources_;
  int started_ = 0;
  int logs_ = 0;
};

// A password manager's copy carries x-kde-passwordManagerHint "secret": the watcher reads
// the hint, and the secret itself never leaves the source. The source is
// teskpick-clip-source, not a GTK program: GTK 4 on Wayland answers no request for a type
// without a '/' (it closes the pipe unwritten), so a GTK source never serves the hint.
TEST_F(WatchTest, APasswordManagersCopyIsNotRecordedAndOnlyItsHintIsRead) {
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  const std::string log =
      set_selection_seen({"--offer", offer(kText, "correct horse battery staple"), "--offer",
                          offer("x-kde-passwordManagerHint", "secret")});

  copy("copied after the password");
  ASSERT_TRUE(wait_for_top("copied after the password")) << watcher->err_so_far();
  EXPECT_FALSE(recorded("correct horse battery staple"));
  EXPECT_EQ(testing_support::file_bytes(log), "x-kde-passwordManagerHint\n");
  EXPECT_EQ(watcher->err_so_far().find("horse"), std::string::npos) << watcher->err_so_far();
}

// A password manager clears the clipboard after a while: the entry it held goes. The
// primary selection is another one: clearing the clipboard leaves its newer entry alone.
TEST_F(WatchTest, AClearedClipboardForgetsItsEntryAndNotThePrimarys) {
  auto watcher = start_watcher({"--primary", "--forget-cleared"});
  ASSERT_TRUE(watcher);
  copy("a password, cleared soon");
  ASSERT_TRUE(wait_for_top("a password, cleared soon")) << watcher->err_so_far();
  select("words selected after it");
  ASSERT_TRUE(wait_for_top("words selected after it")) << watcher->err_so_far();

  ASSERT_EQ(testing_support::run({TESKPICK_CLIP_SOURCE, "--clear"}).exit_code, 0);
  EXPECT_TRUE(wait_until([&] { return !recorded("a password, cleared soon"); }))
      << watcher->err_so_far();
  EXPECT_TRUE(recorded("words selected after it"));
  EXPECT_TRUE(watcher->running()) << watcher->err_so_far();
}

// The primary selection is recorded under the options the clipboard is.
TEST_F(WatchTest, ThePrimarySelectionIsRecordedUnderTheSameFilters) {
  auto watcher = start_watcher({"--primary", "--ignore-text", "token-[0-9]+"});
  ASSERT_TRUE(watcher);
  set_selection_seen({"--primary", "--offer", offer(kText, "selected: token-48151623")});
  select("a selected phrase");
  ASSERT_TRUE(wait_for_top("a selected phrase")) << watcher->err_so_far();
  EXPECT_FALSE(recorded("selected: token-48151623"));

  set_selection_seen({"--offer", offer(kText, "copied: token-42")});
  copy("copied after the token");
  ASSERT_TRUE(wait_for_top("copied after the token")) << watcher->err_so_far();
  EXPECT_FALSE(recorded("copied: token-42"));
}

// A browser's copy (HTML and its text) and a file manager's (the files as GNOME's list
// of copied files and as URIs, which the entry shows) are kept with every format, byte for byte: a
// picked entry can be pasted again as what it was.
TEST_F(WatchTest, EveryFormatOfACopyIsKeptByteForByte) {
  struct Case {
    const char* name;
    std::string main_text;                                     // what the entry shows
    std::vector<std::pair<std::string, std::string>> offered;  // in offer order
  };
  const std::string html = std::string("<meta charset=\"utf-8\"><b>Bold</b> and caf\xc3\xa9\r\n") +
                           '\0' + "<!-- after a NUL -->";
  const std::string uris = "file:///home/user/report.pdf\r\nfile:///home/user/photo%20one.jpg\r\n";
  const Case cases[] = {
      {"browser",
       "Bold and caf\xc3\xa9",
       {{"text/html", html},
        {kText, "Bold and caf\xc3\xa9"},
        {"text/plain", "Bold and caf\xc3\xa9"}}},
      {"file manager",
       uris,
       {{"x-special/gnome-copied-files",
         "copy\nfile:///home/user/report.pdf\nfile:///home/user/photo%20one.jpg"},
        {"text/uri-list", uris}}},
  };
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const auto& [type, bytes] : c.offered) {
      const std::string path = home_ / ("offered-" + std::to_string(args.size()));
      std::ofstream(path, std::ios::binary) << bytes;
      args.insert(args.end(), {"--offer-file", type + "=" + path});
    }
    set_selection(args);
    ASSERT_TRUE(wait_for_top(c.main_text)) << watcher->err_so_far();

    const ClipEntry entry = history().front();
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    const auto kept = store->formats(entry.id);
    ASSERT_TRUE(kept.has_value());
    for (const auto& [type, bytes] : c.offered) {
      const auto format = std::ranges::find_if(
          *kept, [&](const EntryFormat& f) { return std::ranges::contains(f.mime_types, type); });
      ASSERT_NE(format, kept->end()) << type << " is not kept";
      EXPECT_EQ(format->data.value_or(entry.content.value_or("")), bytes) << type;
    }
  }
  EXPECT_EQ(watcher->err_so_far(), "");
}

// A source that hangs, one that offers hundreds of types, one that writes without end
// (the text itself, or a format beside it), one that dies mid-write: none holds the
// watcher up, and the next copy is recorded.
TEST_F(WatchTest, MisbehavingSourcesDoNotHoldTheWatcherUp) {
  const std::vector<std::vector<std::string>> sources = {
      {"--stall", kText},
      {"--offer", offer(kText, "five hundred types"), "--extra-types", "500"},
      {"--endless", kText},
      {"--offer", offer(kText, "with an endless HTML"), "--endless", "text/html"},
      {"--offer", offer(kText, "a stalled HTML"), "--stall", "text/html"},
      {"--dies", kText},
  };
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  int next = 0;
  for (const auto& args : sources) {
    SCOPED_TRACE(args.front() + " " + args.back());
    set_selection_seen(args);

    const std::string after = "copied after a bad source " + std::to_string(++next);
    copy(after);
    ASSERT_TRUE(wait_for_top(after, kPatience)) << watcher->err_so_far();
  }
  EXPECT_TRUE(watcher->running());
  for (const std::string& line : testing_support::lines_of(watcher->err_so_far())) {
    EXPECT_TRUE(line.starts_with(kPrefix)) << line;
  }
}

// The picker, or a backup, holds a read transaction on the history for a while: the
// copies made meanwhile are all kept once it is free again, in the order they came, or
// the watcher says on a line each that it gave one up.
TEST_F(WatchTest, CopiesMadeWhileTheHistoryIsHeldAreKeptInOrder) {
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  const std::vector<std::string> copies = {"held copy one", "held copy two", "held copy three"};
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
    Connection reader(raw);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM history", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto held_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const std::string& text : copies) {
      // Reading a copy is the watcher's own, however long the history is held.
      set_selection_seen({"--offer", offer(kText, text)});
    }
    std::this_thread::sleep_until(held_until);
  }
  copy("copied once the history is free");
  ASSERT_TRUE(wait_for_top("copied once the history is free", kPatience)) << watcher->err_so_far();

  std::vector<std::int64_t> ids;
  bool lost = false;
  for (const std::string& text : copies) {
    const auto entry = entry_with(text);
    lost = lost || !entry;
    if (entry) ids.push_back(entry->id);
  }
  EXPECT_TRUE(std::ranges::is_sorted(ids)) << "kept in the order they were copied";
  const std::string err = watcher->err_so_far();
  if (lost) {
    EXPECT_FALSE(err.empty()) << "a copy was lost without a word";
    for (const std::string& line : testing_support::lines_of(err)) {
      EXPECT_TRUE(line.starts_with(kPrefix)) << line;
    }
  } else {
    EXPECT_EQ(err, "");
  }
}

// A compositor with the standard ext-data-control-v1 (here sway's own protocol under its
// standard name): the watcher records the clipboard and the primary selection through it.
TEST_F(WatchTest, RecordsThroughTheStandardProtocol) {
  testing_support::WaylandFilter filter(
      compositor_.runtime_dir(), std::getenv("WAYLAND_DISPLAY"),
      testing_support::FilterOptions{{}, {testing_support::wlr_data_control_as_ext()}});
  ASSERT_TRUE(filter.ready());
  SpawnOptions through_filter;
  through_filter.environment["WAYLAND_DISPLAY"] = filter.display();
  auto watcher = start_watcher({"--primary"}, through_filter);
  ASSERT_TRUE(watcher);

  select("selected, seen through the standard protocol");
  ASSERT_TRUE(wait_for_top("selected, seen through the standard protocol"))
      << watcher->err_so_far();
  copy("copied, seen through the standard protocol");
  ASSERT_TRUE(wait_for_top("copied, seen through the standard protocol")) << watcher->err_so_far();
  EXPECT_EQ(watcher->err_so_far(), "");
}

// One watcher records a display's clipboard: a second one says which process does and
// goes. SIGTERM ends a watcher cleanly, and the next one starts; when the compositor
// goes, the watcher goes too, with a line.
TEST_F(WatchTest, OneWatcherPerDisplayThatEndsWithItsSignalOrItsDisplay) {
  auto first = start_watcher();
  ASSERT_TRUE(first);
  const auto second = testing_support::run({TESKPICK_RECORD_BINARY, "--watch"});
  EXPECT_TRUE(second.exited);
  EXPECT_EQ(second.exit_code, 1);
  expect_one_line(second.err);
  EXPECT_NE(second.err.find(std::to_string(first->pid())), std::string::npos) << second.err;
  EXPECT_NE(second.err.find(std::getenv("WAYLAND_DISPLAY")), std::string::npos) << second.err;

  first->signal(SIGTERM);
  const auto ended = first->wait(std::chrono::seconds(10));
  EXPECT_TRUE(ended.exited && ended.exit_code == 0) << ended.err;
  EXPECT_EQ(ended.err, "");

  auto next = start_watcher();
  ASSERT_TRUE(next);
  compositor_.crash();
  const auto gone = next->wait(std::chrono::seconds(10));
  EXPECT_TRUE(gone.exited);
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_EQ(gone.err, "teskpick-record: the Wayland display went away\n");
}

}  // namespace
}  // namespace teskpick
