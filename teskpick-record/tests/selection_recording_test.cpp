// What the watcher makes of each selection, with offers of the test's own in place of the
// display's: the rules of a copy in their order, the password manager's hint, the lines
// said, --forget-cleared per selection, and copies that wait for a locked history.
#include "watch/selection_recording.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content_hash.hpp"
#include "history_store.hpp"
#include "recorder_fixture.hpp"
#include "recording_pause.hpp"
#include "watch/offer_plan.hpp"

namespace teskpick {
namespace {

using testing_record::HeldHistoryLock;
using testing_record::RecorderTest;
using namespace std::chrono_literals;

constexpr const char* kText = "text/plain;charset=utf-8";
constexpr const char* kHint = "x-kde-passwordManagerHint";

// A copy offered in the given formats, in that order. Each read gives the format's bytes
// as a source would: whole, or beyond the bound only up to one byte past it; a stalled
// format times out. Every name asked for is noted.
class FakeOffer final : public OfferedCopy {
 public:
  explicit FakeOffer(std::vector<std::pair<std::string, std::string>> formats,
                     std::set<std::string> stalled = {})
      : formats_(std::move(formats)), stalled_(std::move(stalled)) {
    for (const auto& [name, bytes] : formats_) names_.push_back(name);
  }

  const std::vector<std::string>& mime_types() const override { return names_; }

  OfferedBytes read(const std::string& mime_type, std::size_t max_bytes, Deadline) override {
    asked.push_back(mime_type);
    if (stalled_.contains(mime_type)) {
      if (on_stall) on_stall();
      return {ReadEnd::TimedOut, ""};
    }
    for (const auto& [name, bytes] : formats_) {
      if (name != mime_type) continue;
      if (bytes.size() > max_bytes) return {ReadEnd::TooLarge, bytes.substr(0, max_bytes + 1)};
      return {ReadEnd::Whole, bytes};
    }
    return {ReadEnd::Failed, ""};
  }

  std::vector<std::string> asked;
  std::function<void()> on_stall;  // what a stalled read costs: the test moves its clock

 private:
  std::vector<std::pair<std::string, std::string>> formats_;
  std::set<std::string> stalled_;
  std::vector<std::string> names_;
};

FakeOffer text_offer(const std::string& text) { return FakeOffer({{kText, text}}); }

class SelectionRecordingTest : public RecorderTest {
 protected:
  // The test's clocks: they move only when the test moves them.
  WatchWorld world() {
    return {[this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; },
            [this] { return steady; }};
  }

  SelectionRecording recording(std::optional<std::int64_t> forget_cleared = std::nullopt,
                               std::int64_t max_text_bytes = kDefaultMaxTextBytes) {
    WatchSettings settings;
    settings.max_text_bytes = max_text_bytes;
    settings.forget_cleared = forget_cleared;
    settings.busy_timeout = 20ms;
    return SelectionRecording(settings, world());
  }

  // The texts of the history, newest first.
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    if (!std::filesystem::exists(history_db())) return found;
    for (const auto& row : rows()) found.push_back(row.content.value_or("(image)"));
    return found;
  }

  std::vector<EntryFormat> formats_of_newest() const {
    auto store = HistoryStore::open();
    EXPECT_TRUE(store.has_value());
    if (!store) return {};
    return store->formats(rows().front().id).value_or(std::vector<EntryFormat>{});
  }

  std::vector<std::string> lines;
  std::int64_t now = 1'700'000'000;
  Deadline steady = std::chrono::steady_clock::now();
};

TEST_F(SelectionRecordingTest, RecordsTheMainFormatWithTheOthers) {
  auto watcher = recording();
  FakeOffer offer({{"text/html", "<b>hello</b>"}, {kText, "hello"}, {"UTF8_STRING", "hello"}});
  watcher.selected(WatchedSelection::Clipboard, offer);
  EXPECT_EQ(texts(), std::vector<std::string>{"hello"});
  const std::vector<EntryFormat> formats = formats_of_newest();
  EXPECT_NE(std::ranges::find(formats, EntryFormat{{"text/html"}, "<b>hello</b>"}), formats.end())
      << testing::PrintToString(formats.size());
  EXPECT_EQ(lines, std::vector<std::string>{});
}

// A password manager's hint is read alone and first; "secret" keeps the copy out without
// a word and without a byte of it being asked for.
TEST_F(SelectionRecordingTest, ASecretHintReadsNothingElse) {
  struct Case {
    std::string hint;
    bool recorded;
  };
  const Case cases[] = {{"secret", false}, {"public", true}};
  for (const auto& [hint, recorded] : cases) {
    auto watcher = recording();
    FakeOffer offer({{kText, "p4ssw0rd " + hint}, {kHint, hint}, {"text/html", "<i>x</i>"}});
    watcher.selected(WatchedSelection::Clipboard, offer);
    ASSERT_FALSE(offer.asked.empty()) << hint;
    EXPECT_EQ(offer.asked.front(), kHint) << hint;
    if (recorded) {
      EXPECT_EQ(texts().front(), "p4ssw0rd " + hint);
    } else {
      EXPECT_EQ(offer.asked, std::vector<std::string>{kHint});
      EXPECT_TRUE(texts().empty());
    }
    EXPECT_EQ(lines, std::vector<std::string>{}) << hint;
  }
}

TEST_F(SelectionRecordingTest, AHintThatDoesNotComeKeepsTheCopyOut) {
  auto watcher = recording();
  FakeOffer offer({{kHint, "secret"}, {kText, "p4ssw0rd"}}, {kHint});
  watcher.selected(WatchedSelection::Clipboard, offer);
  EXPECT_EQ(offer.asked, std::vector<std::string>{kHint});
  EXPECT_TRUE(texts().empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(kHint), std::string::npos) << lines[0];
}

// A main format that does not come whole is not recorded, with its line; another that
// does not is only left out.
TEST_F(SelectionRecordingTest, WhatDidNotComeWhole) {
  {
    auto watcher = recording(std::nullopt, 4);
    FakeOffer offer = text_offer("hello");
    watcher.selected(WatchedSelection::Clipboard, offer);
    EXPECT_EQ(lines,
              std::vector<std::string>{"skipped a text of more than 4 bytes (--max-text-bytes)"});
  }
  lines.clear();
  {
    auto watcher = recording();
    FakeOffer offer({{kText, "hello"}}, {kText});
    watcher.selected(WatchedSelection::Clipboard, offer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("skipped a copy")) << lines[0];
    EXPECT_TRUE(texts().empty());
  }
  lines.clear();
  {
    auto watcher = recording();
    FakeOffer offer({{kText, "kept"}, {"text/html", "<b>kept</b>"}}, {"text/html"});
    watcher.selected(WatchedSelection::Clipboard, offer);
    EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
    for (const EntryFormat& format : formats_of_newest()) {
      EXPECT_EQ(std::ranges::find(format.mime_types, "text/html"), format.mime_types.end());
    }
    EXPECT_EQ(lines, std::vector<std::string>{});
  }
}

// A copy's reads share one deadline: once a stalled format has used it up, the formats
// after it are not asked for, and the copy is kept with what came.
TEST_F(SelectionRecordingTest, AStalledFormatUsesUpTheCopysTime) {
  auto watcher = recording();
  FakeOffer offer({{kText, "kept"}, {"text/html", "<b>kept</b>"}, {"text/rtf", "{\\rtf kept}"}},
                  {"text/html"});
  offer.on_stall = [this] { steady += kWholeOfferDeadline; };
  watcher.selected(WatchedSelection::Clipboard, offer);
  EXPECT_EQ(offer.asked, (std::vector<std::string>{kText, "text/html"}));
  EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
}

TEST_F(SelectionRecordingTest, APauseSkipsWithoutReadingOrAWord) {
  ASSERT_TRUE(write_pause(*pause_file_path(runtime_dir().c_str()), RecordingPause{}));
  auto watcher = recording();
  FakeOffer offer = text_offer("while paused");
  watcher.selected(WatchedSelection::Clipboard, offer);
  EXPECT_EQ(offer.asked, std::vector<std::string>{});
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(lines, std::vector<std::string>{});
}

// Each selection remembers its own last copy: clearing one forgets what it held within the
// window, never the other's, nor an entry the other holds too, nor anything once a copy
// was skipped.
TEST_F(SelectionRecordingTest, ForgetsWhatEachSelectionWasClearedOf) {
  const std::string clipboard_line =
      "removed the entry that the clipboard was cleared of (--forget-cleared)";
  auto watcher = recording(120);
  FakeOffer password = text_offer("password");
  watcher.selected(WatchedSelection::Clipboard, password);
  FakeOffer selected = text_offer("selected words");
  watcher.selected(WatchedSelection::Primary, selected);
  now += 60;
  watcher.cleared(WatchedSelection::Clipboard);
  EXPECT_EQ(texts(), std::vector<std::string>{"selected words"});
  EXPECT_EQ(lines, std::vector<std::string>{clipboard_line});
  lines.clear();

  // Out of the window.
  now += 121;
  watcher.cleared(WatchedSelection::Primary);
  EXPECT_EQ(texts(), std::vector<std::string>{"selected words"});

  // Held by both: the first clearing leaves it, the second takes it.
  FakeOffer both = text_offer("both");
  watcher.selected(WatchedSelection::Primary, both);
  watcher.selected(WatchedSelection::Clipboard, both);
  watcher.cleared(WatchedSelection::Clipboard);
  EXPECT_EQ(texts().front(), "both");
  watcher.cleared(WatchedSelection::Primary);
  EXPECT_EQ(texts(), std::vector<std::string>{"selected words"});
  EXPECT_EQ(lines, std::vector<std::string>{"removed the entry that the primary selection was "
                                            "cleared of (--forget-cleared)"});
  lines.clear();

  // A skipped copy came after it: the clearing was of that one.
  FakeOffer recorded = text_offer("recorded");
  watcher.selected(WatchedSelection::Clipboard, recorded);
  FakeOffer blank = text_offer("   ");
  watcher.selected(WatchedSelection::Clipboard, blank);
  watcher.cleared(WatchedSelection::Clipboard);
  EXPECT_EQ(texts().front(), "recorded");
  EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST_F(SelectionRecordingTest, WithoutForgetClearedAClearingRemovesNothing) {
  auto watcher = recording();
  FakeOffer offer = text_offer("stays");
  watcher.selected(WatchedSelection::Clipboard, offer);
  watcher.cleared(WatchedSelection::Clipboard);
  EXPECT_EQ(texts(), std::vector<std::string>{"stays"});
}

// Copies that find the history locked wait, in their order, and are written once it is
// free; nothing is said of them.
TEST_F(SelectionRecordingTest, CopiesWaitForALockedHistory) {
  auto watcher = recording();
  FakeOffer first = text_offer("first");
  watcher.selected(WatchedSelection::Clipboard, first);
  HeldHistoryLock lock(history_db());
  EXPECT_EQ(watcher.retry_due(), std::nullopt);

  FakeOffer second = text_offer("second");
  watcher.selected(WatchedSelection::Clipboard, second);
  EXPECT_EQ(watcher.retry_due(), steady + kBusyRetryEvery);
  FakeOffer third = text_offer("third");
  watcher.selected(WatchedSelection::Primary, third);
  steady += kBusyRetryEvery;
  watcher.retry();
  EXPECT_EQ(watcher.retry_due(), steady + kBusyRetryEvery) << "still locked";

  lock.release();
  steady += kBusyRetryEvery;
  watcher.retry();
  EXPECT_EQ(watcher.retry_due(), std::nullopt);
  EXPECT_EQ(texts(), (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(lines, std::vector<std::string>{});
}

// A copy that waited a minute is given up with a line that names it without its text; so
// is one still waiting when the watch ends, and the oldest when too many wait.
TEST_F(SelectionRecordingTest, GivesUpWhatWaitedTooLongWithALine) {
  auto watcher = recording();
  FakeOffer first = text_offer("first");
  watcher.selected(WatchedSelection::Clipboard, first);
  HeldHistoryLock lock(history_db());
  FakeOffer lost = text_offer("lost text");
  watcher.selected(WatchedSelection::Clipboard, lost);
  steady += kBusyGiveUpAfter;
  watcher.retry();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("lost a text of 9 bytes copied at ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(": the history stayed locked for a minute")) << lines[0];
  EXPECT_EQ(lines[0].find("lost text"), std::string::npos);
  EXPECT_EQ(watcher.retry_due(), std::nullopt);
  lines.clear();

  std::vector<FakeOffer> offers;
  for (std::size_t i = 0; i <= kMaxWaitingCopies; ++i)
    offers.push_back(text_offer("copy " + std::to_string(i)));
  for (FakeOffer& offer : offers) watcher.selected(WatchedSelection::Clipboard, offer);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("lost a text of 6 bytes copied at ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("more copies waited for the locked history than are kept"))
      << lines[0];
  lines.clear();

  watcher.finish();
  EXPECT_EQ(lines.size(), kMaxWaitingCopies);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.ends_with(": the recorder ended while the history was locked")) << line;
  }
  lock.release();
  EXPECT_EQ(texts(), std::vector<std::string>{"first"});
}

// A copy still waiting when its selection is cleared under --forget-cleared never lands.
TEST_F(SelectionRecordingTest, AClearedCopyThatWaitsIsDropped) {
  auto watcher = recording(120);
  FakeOffer kept = text_offer("kept");
  watcher.selected(WatchedSelection::Clipboard, kept);
  HeldHistoryLock lock(history_db());
  FakeOffer password = text_offer("password");
  watcher.selected(WatchedSelection::Clipboard, password);
  watcher.cleared(WatchedSelection::Clipboard);
  EXPECT_EQ(watcher.retry_due(), std::nullopt);
  lock.release();
  EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
  EXPECT_EQ(lines, std::vector<std::string>{
                       "removed the entry that the clipboard was cleared of (--forget-cleared)"});
}

}  // namespace
}  // namespace teskpick
