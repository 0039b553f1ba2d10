// The picker as a screen reader finds it: an accessibility bus started in the headless
// session, and the tree of accessible objects read from it by accessible_tree.py, with
// pyatspi as a screen reader reads it.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_images.hpp"
#include "history_store.hpp"
#include "picker_fixture.hpp"
#include "text_lines.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::IsSupersetOf;
using testing::Not;
using testing_picker::Row;
using testing_picker::sql_text;
using testing_support::lines_of;
using testing_support::ProcessResult;

// Ages as the row shows them, well inside their hour or day, so that none changes while
// a test runs.
constexpr long long kHour = 3600;
constexpr long long kDay = 86400;

long long seconds_ago(long long age) { return static_cast<long long>(std::time(nullptr)) - age; }

Row text_aged(long long age, const std::string& content) {
  return {seconds_ago(age), "text/plain;charset=utf-8", sql_text(content)};
}

// One line of accessible_tree.py's tree: role, name and the states pressed and selected.
std::string object(const std::string& role, const std::string& name,
                   const std::string& states = "") {
  return role + "\t" + name + "\t" + states;
}

std::string item(const std::string& label, const std::string& states = "") {
  return object("list item", label, states);
}

std::string chip(const std::string& label, bool pressed) {
  return object("toggle button", label, pressed ? "pressed" : "");
}

class AccessibilityTest : public testing_picker::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // The compositor's environment turns GTK's accessibility off for every other test.
    env_.unset("GTK_A11Y");
    ASSERT_TRUE(fs::exists(TESKPICK_AT_SPI_BUS_LAUNCHER))
        << "at-spi-bus-launcher (at-spi2-core) is not installed";
    // On the session bus the fixture started, where GTK asks org.a11y.Bus for the
    // accessibility bus when the picker starts.
    launcher_ = std::make_unique<testing_support::Process>(
        std::vector<std::string>{TESKPICK_AT_SPI_BUS_LAUNCHER, "--launch-immediately"});
    const ProcessResult bus = helper({"bus"});
    ASSERT_EQ(bus.exit_code, 0) << bus.err << launcher_->err_so_far();
  }

  void TearDown() override {
    // Its own bus goes with it.
    if (launcher_) launcher_->signal(SIGTERM);
    if (launcher_ && launcher_->wait(5s).timed_out) launcher_->signal(SIGKILL);
  }

  static ProcessResult helper(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"python3", TESKPICK_ACCESSIBLE_TREE};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::run(argv, {}, 30s);
  }

  // The tree's lines once all of `wanted` are among them, or the last ones read (with
  // what the helper said on failing): AT-SPI hears of a change a moment after it is made.
  static std::vector<std::string> tree_with(const std::vector<std::string>& wanted) {
    std::vector<std::string> lines;
    testing_support::wait_until(
        [&] {
          const ProcessResult tree = helper({"tree"});
          lines = lines_of(tree.out + tree.err);
          return tree.exit_code == 0 && testing::Value(lines, IsSupersetOf(wanted));
        },
        20s);
    return lines;
  }

  // Clicks a chip as a screen reader user does, through its action.
  static void press_chip(const std::string& name) {
    const ProcessResult press = helper({"press", name});
    ASSERT_EQ(press.exit_code, 0) << press.err;
  }

  void exec_sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history_db().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }

  std::string image_file() const {
    const std::string path = home_ / "shot.png";
    std::ofstream(path, std::ios::binary) << testing_support::black_png({8, 8});
    return path;
  }

  // A resident picker, once it listens, and what the key binding runs to show it.
  std::unique_ptr<testing_support::Process> start_resident() const {
    auto resident = launch({"--resident"});
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/teskpick-" +
                               std::getenv("WAYLAND_DISPLAY") + ".sock";
    EXPECT_TRUE(testing_support::wait_until([&] { return fs::exists(socket); }))
        << diagnostics(resident->err_so_far());
    return resident;
  }
  static int key() { return testing_support::run({TESKPICK_BINARY}).exit_code; }

  std::unique_ptr<testing_support::Process> launcher_;
};

// Each row says what it is, in the words it shows, and whether it is pinned; the
// selected row is the one said to be selected, after Down too, and Ctrl+P is heard.
TEST_F(AccessibilityTest, RowsSayWhatTheyShowAndWhichIsSelected) {
  seed({text_aged(2 * kHour + 60, "alpha\nsecond line"),
        {seconds_ago(3 * kDay + 60), "image/png", "NULL", sql_text(image_file())},
        text_aged(5 * kDay + 60, "gamma")});
  ASSERT_TRUE(HistoryStore::open()->set_pinned("hash3", true).has_value());
  auto picker = open_picker();

  const std::vector<std::string> at_start{item("Text: alpha, 2h ago", "selected"),
                                          item("Image, 3d ago"),
                                          item("Text: gamma, 5d ago, pinned")};
  EXPECT_THAT(tree_with(at_start), IsSupersetOf(at_start));

  compositor_.press("Down");
  const std::vector<std::string> after_down{item("Text: alpha, 2h ago"),
                                            item("Image, 3d ago", "selected")};
  EXPECT_THAT(tree_with(after_down), IsSupersetOf(after_down));

  compositor_.press_with("ctrl", "p");
  const std::vector<std::string> pinned{item("Image, 3d ago, pinned", "selected")};
  EXPECT_THAT(tree_with(pinned), IsSupersetOf(pinned));
}

// A file manager's copy is shown and said by its files' names, and found by one of them.
TEST_F(AccessibilityTest, AFileCopyIsListedByItsFilesNames) {
  const std::string files = "2 files: report final.pdf, Pictures";
  seed({text_aged(kHour + 60, "alpha"),
        {seconds_ago(2 * kHour + 60), "text/uri-list",
         sql_text("file:///home/u/report%20final.pdf\r\nfile:///home/u/Pictures/\r\n")}});
  auto picker = open_picker();

  const std::vector<std::string> listed{item("Text: alpha, 1h ago", "selected"),
                                        item(files + ", 2h ago"), object("label", files)};
  EXPECT_THAT(tree_with(listed), IsSupersetOf(listed));

  compositor_.type("report final");  // as listed, not as "report%20final": alpha is hidden
  const std::vector<std::string> found{item(files + ", 2h ago", "selected")};
  EXPECT_THAT(tree_with(found), IsSupersetOf(found));
}

// The search field is named by its placeholder's words; the chips are toggle buttons,
// the active one pressed, whether a click or the last pin going makes it active.
TEST_F(AccessibilityTest, TheSearchIsNamedAndTheActiveChipIsPressed) {
  seed({text_aged(kHour + 60, "alpha"), text_aged(2 * kHour + 60, "beta")});
  ASSERT_TRUE(HistoryStore::open()->set_pinned("hash2", true).has_value());
  auto picker = open_picker();

  const std::vector<std::string> at_start{object("entry", "Search clipboard"), chip("All", true),
                                          chip("Text", false), chip("Images", false),
                                          chip("Pinned", false)};
  EXPECT_THAT(tree_with(at_start), IsSupersetOf(at_start));

  press_chip("Images");
  const std::vector<std::string> images{chip("All", false), chip("Images", true)};
  EXPECT_THAT(tree_with(images), IsSupersetOf(images));

  press_chip("Pinned");
  const std::vector<std::string> under_pinned{chip("Images", false), chip("Pinned", true),
                                              item("Text: beta, 2h ago, pinned", "selected")};
  EXPECT_THAT(tree_with(under_pinned), IsSupersetOf(under_pinned));

  // Unpinned, beta leaves the list and the chip goes: All is pressed again.
  compositor_.press_with("ctrl", "p");
  const std::vector<std::string> unpinned{
      chip("All", true), item("Text: alpha, 1h ago", "selected"), item("Text: beta, 2h ago")};
  const auto lines = tree_with(unpinned);
  EXPECT_THAT(lines, IsSupersetOf(unpinned));
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with(chip("Pinned", false)));
}

// A resident picker's rows are reused from one showing to the next: what they say
// follows their age and pin, and each showing starts with All pressed again.
TEST_F(AccessibilityTest, AResidentPanelSaysWhatItShowsNow) {
  seed({text_aged(2 * kHour + 60, "alpha"), text_aged(3 * kHour + 60, "beta")});
  const auto resident = start_resident();
  ASSERT_EQ(key(), 0);

  const std::vector<std::string> first{item("Text: alpha, 2h ago", "selected"),
                                       item("Text: beta, 3h ago"), chip("All", true)};
  EXPECT_THAT(tree_with(first), IsSupersetOf(first));
  press_chip("Text");
  const std::vector<std::string> text_chip{chip("All", false), chip("Text", true)};
  EXPECT_THAT(tree_with(text_chip), IsSupersetOf(text_chip));
  compositor_.press("Escape");

  // While hidden, alpha turns two days old and beta is pinned: beta comes first now.
  ASSERT_TRUE(HistoryStore::open()->set_pinned("hash2", true).has_value());
  exec_sql("UPDATE history SET timestamp = " + std::to_string(seconds_ago(2 * kDay)) +
           " WHERE content = 'alpha'");
  ASSERT_EQ(key(), 0);
  const std::vector<std::string> second{item("Text: alpha, 2d ago"),
                                        item("Text: beta, 3h ago, pinned", "selected"),
                                        chip("All", true), chip("Text", false)};
  EXPECT_THAT(tree_with(second), IsSupersetOf(second));
}

// The "Recording paused" line is there while the recorder is paused, as each showing
// finds it, and gone at the first showing after the pause ended.
TEST_F(AccessibilityTest, APausedRecorderIsSaidUnderTheChips) {
  seed({text_aged(60, "alpha")});
  const std::string pause_file =
      std::string(std::getenv("XDG_RUNTIME_DIR")) + "/teskpick-record.pause";
  std::ofstream(pause_file) << "until-resumed\n";
  const auto resident = start_resident();
  const std::string paused_line = object("label", "Recording paused");

  ASSERT_EQ(key(), 0);
  const std::vector<std::string> paused{chip("All", true), paused_line};
  EXPECT_THAT(tree_with(paused), IsSupersetOf(paused));
  compositor_.press("Escape");

  // A new entry too, so that the tree read next is the second showing's.
  fs::remove(pause_file);
  exec_sql("INSERT INTO history (timestamp, mime_type, content, content_hash) VALUES (" +
           std::to_string(seconds_ago(0)) + ", 'text/plain', 'beta', 'hash-beta')");
  ASSERT_EQ(key(), 0);
  const std::vector<std::string> shown{chip("All", true), item("Text: beta, just now", "selected")};
  EXPECT_THAT(tree_with(shown), Not(Contains(paused_line)));
}

}  // namespace
}  // namespace teskpick
