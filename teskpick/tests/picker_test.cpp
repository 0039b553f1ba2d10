// The picker driven as a user drives it: typed queries, the keys, clicks, and what ends
// up on the clipboard once wl-copy has taken over.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

#include <sqlite3.h>

#include "fake_hyprland.hpp"
#include "file_bytes.hpp"
#include "history_store.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"
#include "sqlite_handles.hpp"
#include "virtual_pointer.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_picker::PickerTest;
using testing_support::Box;
using testing_support::Rgb;
using testing_support::ScreenImage;

constexpr Rgb kBlack{0, 0, 0};             // sway's background around the panel
constexpr Rgb kAccent{0xea, 0xb6, 0x72};   // built-in accent: the active chip
constexpr Rgb kOverlay{0xd8, 0xd8, 0xd8};  // built-in overlay: the other chips
constexpr Rgb kSurface{0x1a, 0x1a, 0x1a};  // built-in surface: the search entry
using testing_picker::kNow;
using testing_picker::png_row;
using testing_picker::text_row;

using testing_support::file_bytes;

// The panel on screen, to within the search entry's focus border: as wide as the entry, whose plain
// surface colour gives the longest run of one colour in any pixel row, and reaching from there down
// to the black below the panel. Found this way, the pointer's cursor, which sway draws into the
// screenshot, is not taken for part of the panel.
std::optional<Box> panel_bounds(const ScreenImage& image) {
  Box entry{};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      int end = x;
      while (end < image.width() && image.at(end, y) == kSurface) ++end;
      if (end - x > entry.width) entry = Box{x, y, end - x, 1};
      x = end + 1;
    }
  }
  if (entry.width == 0) return std::nullopt;
  const int x = entry.x + entry.width / 2;
  int bottom = entry.y;
  while (bottom < image.height() && image.at(x, bottom) != kBlack) ++bottom;
  return Box{entry.x, entry.y, entry.width, bottom - entry.y};
}

class PickerBehaviourTest : public PickerTest {
 protected:
  bool clipboard_is_empty() const { return compositor_.paste().exit_code != 0; }

  ScreenImage screen(const std::string& name) const {
    const std::string path = home_ / name;
    EXPECT_EQ(compositor_.screenshot(path).exit_code, 0);
    auto image = ScreenImage::load(path);
    EXPECT_TRUE(image.has_value());
    return image ? *image : ScreenImage();
  }

  // The screen once the panel is drawn and keeps its place: the first frame may not yet
  // have reached the screen when the picker has sent it.
  ScreenImage settled_screen(const std::string& name) const {
    ScreenImage image;
    std::optional<Box> last;
    testing_support::wait_until([&] {
      image = screen(name);
      const auto panel = panel_bounds(image);
      const bool settled = panel && last && panel->width > 1 && panel->x == last->x &&
                           panel->y == last->y && panel->height == last->height;
      last = panel;
      return settled;
    });
    return image;
  }

  // A real PNG file to stand for a screenshot in the history.
  std::string png_file(const std::string& name, const std::string& region) const {
    const std::string path = home_ / name;
    EXPECT_EQ(compositor_.screenshot(path, region).exit_code, 0);
    return path;
  }
};

TEST_F(PickerBehaviourTest, QueryMatchesAnyLineInAnyCaseAndReturnCopiesTheWholeText) {
  const std::string shot = png_file("shot.png", "0,0 64x48");
  const std::string wanted = "Header line\nthe ΟΔΟΣ road";
  seed({text_row(0, "first line only\nnothing here"), png_row(10, shot), text_row(20, wanted),
        text_row(30, "ΟΔΟΣ again, further down")});
  auto picker = open_picker();

  // Mixed case, and a final sigma: the content's capital sigma ends a word.
  compositor_.type("Οδος");
  compositor_.press("Return");

  EXPECT_EQ(clipboard_after_copy(wanted), wanted) << "every line, byte for byte";
  EXPECT_EQ(exit_status(*picker), 0);
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(PickerBehaviourTest, ArrowKeysStopAtTheFirstAndLastRow) {
  seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});

  auto picker = open_picker();
  compositor_.press("Up");  // already on the first row: stays there
  compositor_.press("Down");
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("beta"), "beta");
  EXPECT_EQ(exit_status(*picker), 0);

  picker = open_picker();
  for (int i = 0; i < 4; ++i) compositor_.press("Down");  // the last one finds no row
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("gamma"), "gamma");
  EXPECT_EQ(exit_status(*picker), 0);
}

// A row that does not fit an entry (here its content is a BLOB, as another program might
// write it) is left out; the rest of the history is listed around it.
TEST_F(PickerBehaviourTest, ARowThatDoesNotFitIsLeftOutAndTheRestIsListed) {
  seed({text_row(0, "alpha"), {kNow - 10, "text/plain", "x'6869'"}, text_row(20, "gamma")});

  auto picker = open_picker();
  compositor_.press("Down");
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("gamma"), "gamma");
  EXPECT_EQ(exit_status(*picker), 0);
}

TEST_F(PickerBehaviourTest, DeleteRemovesEntryAndImageFileButNeverEditsTheQuery) {
  // Where the recorder keeps its images: Delete removes none but those.
  fs::create_directories(home_ / "data/teskpick/images");
  const std::string shot = png_file("data/teskpick/images/shot.png", "0,0 64x48");
  seed({png_row(0, shot), text_row(10, "smart phone"), text_row(20, "apple tart"),
        text_row(30, "lemon tart"), text_row(40, "plum")});
  auto picker = open_picker();

  compositor_.press("Delete");  // the image, selected at the start
  // With the caret at the start, a Delete that reached the entry would leave "art",
  // which "smart phone" matches first.
  compositor_.type("Tart");
  compositor_.press("Home");
  compositor_.press("Delete");  // "apple tart"; its visible neighbour below is selected
  compositor_.press("Return");

  EXPECT_EQ(clipboard_after_copy("lemon tart"), "lemon tart");
  EXPECT_EQ(exit_status(*picker), 0);
  EXPECT_FALSE(fs::exists(shot)) << "the image file goes with its row";
  EXPECT_EQ(count_rows("id IN (1, 3)"), 0);
  EXPECT_EQ(count_rows(), 3);
}

TEST_F(PickerBehaviourTest, AQueryThatMatchesNothingLeavesNothingForReturnOrDelete) {
  seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  auto picker = open_picker();

  compositor_.type("b");   // "beta", below the first row, is selected now
  compositor_.type("zz");  // and hidden with every other row
  compositor_.press("Delete");
  compositor_.press("Return");

  EXPECT_EQ(clipboard_after_copy("beta"), "(nothing copied)");
  EXPECT_TRUE(picker->running()) << "Return with no row shown closed the picker";
  EXPECT_EQ(count_rows(), 3) << "Delete removed an entry that was not shown";
  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*picker), 0);
}

TEST_F(PickerBehaviourTest, DeletingARowBetweenHiddenRowsLeavesNothingSelected) {
  seed({text_row(0, "kiwi"), text_row(10, "apple"), text_row(20, "melon"),
        text_row(30, "apple tart")});
  auto picker = open_picker();

  compositor_.type("app");      // "apple" and "apple tart" are shown, "apple" selected
  compositor_.press("Delete");  // its neighbours, "kiwi" and "melon", are hidden
  compositor_.press("Return");
  compositor_.press("Delete");

  EXPECT_EQ(clipboard_after_copy("apple"), "(nothing copied)");
  EXPECT_TRUE(picker->running());
  EXPECT_EQ(count_rows("content = 'apple'"), 0);
  EXPECT_EQ(count_rows(), 3) << "only the one entry goes";
  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*picker), 0);
}

// Another program holds the history's write lock: the entry is still in the history, so
// its row stays, selected, and Return picks it. The picker closed before the lock went
// deletes nothing.
TEST_F(PickerBehaviourTest, ADeleteNotYetMadeKeepsTheRowSelected) {
  seed({text_row(0, "password"), text_row(10, "other")});
  auto picker = open_picker();

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
  Connection writer(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  compositor_.press("Delete");
  ASSERT_TRUE(tried_the_history(picker->pid()));
  compositor_.press("Return");

  EXPECT_EQ(clipboard_after_copy("password"), "password");
  EXPECT_EQ(exit_status(*picker), 0);
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  writer.reset();
  EXPECT_EQ(count_rows(), 2);
}

// The lock goes while the panel is open: the Delete is made then, and the row goes, the
// selection on its neighbour.
TEST_F(PickerBehaviourTest, ADeleteOnALockedHistoryLandsWhenTheLockGoes) {
  seed({text_row(0, "password"), text_row(10, "other")});
  auto picker = open_picker();
  testing_picker::HistoryHold hold(history_db());
  ASSERT_TRUE(hold.held());
  compositor_.press("Delete");
  ASSERT_TRUE(tried_the_history(picker->pid()));
  hold.release();

  EXPECT_TRUE(testing_support::wait_until([&] { return count_rows() == 1; }));
  EXPECT_EQ(count_rows("content = 'password'"), 0);
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("other"), "other");
  EXPECT_EQ(exit_status(*picker), 0);
}

TEST_F(PickerBehaviourTest, EmptyHistoryShowsSearchAndChipsAndReturnKeepsThePickerOpen) {
  auto picker = open_picker();
  std::string lock_content;
  ASSERT_TRUE(testing_support::wait_until([&] {
    lock_content = file_bytes(lock_file());
    return !lock_content.empty();
  }));
  EXPECT_EQ(lock_content, std::to_string(picker->pid()));

  const ScreenImage empty = settled_screen("empty.png");
  EXPECT_GT(empty.count(kAccent), 300u) << "the active All chip";
  EXPECT_GT(empty.count(kOverlay), 600u) << "the Text and Images chips";
  EXPECT_GT(empty.count(kSurface), 5000u) << "the search entry";

  compositor_.press("Return");  // nothing is selected: nothing to copy
  // Still open and listening: typed text replaces the placeholder, leaving more of the
  // entry's plain background than the placeholder did.
  compositor_.type("x");
  EXPECT_TRUE(testing_support::wait_until(
      [&] { return screen("typed.png").count(kSurface) > empty.count(kSurface) + 200; },
      std::chrono::seconds(5)));
  EXPECT_TRUE(picker->running());
  EXPECT_TRUE(clipboard_is_empty());

  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*picker), 0);
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(PickerBehaviourTest, TextOfSeveralMegabytesIsCopiedWhole) {
  std::string big;
  for (int line = 0; big.size() < 6'000'000; ++line) {
    big += "line " + std::to_string(line) + " of a long clip: ünïcödé ✓\n";
  }
  seed({text_row(0, big)});
  auto picker = open_picker();
  compositor_.press("Return");

  const std::string copied = clipboard_after_copy(big);
  EXPECT_EQ(copied.size(), big.size());
  EXPECT_TRUE(copied == big) << "the bytes differ";
  EXPECT_EQ(exit_status(*picker), 0);
}

// Ctrl+P pins the selected entry: a mark at the end of its row, nothing typed into the
// search, the selection where it was, the picker still open, and the pin in the history.
TEST_F(PickerBehaviourTest, ControlPPinsTheSelectedRowInPlace) {
  seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  auto picker = open_picker();
  compositor_.press("Down");
  const ScreenImage before = settled_screen("before.png");
  const auto panel = panel_bounds(before);
  ASSERT_TRUE(panel.has_value());
  const auto chips = before.bounds_of(kOverlay);
  ASSERT_TRUE(chips.has_value());

  compositor_.press_with("ctrl", "p");
  // The rows below the chips change where the mark comes; nothing else in them does.
  const auto rows_differ = [&](const ScreenImage& image) {
    int differing = 0;
    for (int y = chips->y + chips->height + 4; y < panel->y + panel->height; ++y) {
      for (int x = panel->x; x < panel->x + panel->width; ++x) {
        if (!(image.at(x, y) == before.at(x, y))) ++differing;
      }
    }
    return differing;
  };
  ASSERT_TRUE(testing_support::wait_until([&] { return rows_differ(screen("pinned.png")) > 40; }))
      << "no pin mark appeared";
  EXPECT_TRUE(picker->running());
  EXPECT_EQ(count_rows("content_hash IN (SELECT content_hash FROM pins)"), 1);
  EXPECT_EQ(count_rows("content = 'beta' AND content_hash IN (SELECT content_hash FROM pins)"), 1);

  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("beta"), "beta") << "still selected, and no p in the search";
  EXPECT_EQ(exit_status(*picker), 0);
}

// The selected entry went from the history while the panel was open (trimmed, expired
// or deleted by another program): Ctrl+P pins nothing, and its row goes as after a
// Delete, the selection on its neighbour. Copied again, the content is not pinned.
TEST_F(PickerBehaviourTest, ControlPOnAnEntryThatWentMeanwhileDropsItsRow) {
  seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  const auto behind_the_pickers_back = [&](const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
    Connection other(raw);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  auto picker = open_picker();
  compositor_.press("Down");
  behind_the_pickers_back("DELETE FROM history WHERE content = 'beta'");
  compositor_.press_with("ctrl", "p");
  // Up and back down again pass over beta's row only when it has gone.
  compositor_.press("Up");
  compositor_.press("Down");
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("gamma"), "gamma");
  EXPECT_EQ(exit_status(*picker), 0);

  behind_the_pickers_back(  // beta copied again, with the content hash it had
      "INSERT INTO history (timestamp, mime_type, content, content_hash) "
      "VALUES (1900000001, 'text/plain', 'beta', 'hash2')");
  EXPECT_EQ(count_rows("content_hash IN (SELECT content_hash FROM pins)"), 0);
}

// Clicks come from a virtual pointer on sway's seat, made before the picker starts so
// the picker sees a pointer from its first frame on.
class PickerClickTest : public PickerBehaviourTest {
 protected:
  void SetUp() override {
    PickerBehaviourTest::SetUp();
    ASSERT_TRUE(pointer_.ready()) << "sway offers no virtual pointer";
  }

  testing_support::VirtualPointer pointer_;
};

TEST_F(PickerClickTest, ImagesChipShowsOnlyImagesAndAPngIsCopiedAsItsFileBytes) {
  // Thumbnails smaller than the rows' picture box: the rows keep their height when the
  // thumbnails arrive, so the chips stay where they were first seen.
  const std::string first = png_file("first.png", "0,0 40x30");
  const std::string second = png_file("second.png", "100,100 32x24");
  seed({text_row(0, "alpha"), png_row(10, first), text_row(20, "beta"), png_row(30, second)});
  auto picker = open_picker();

  const auto other_chips = settled_screen("all.png").bounds_of(kOverlay);
  ASSERT_TRUE(other_chips.has_value());
  // The rightmost of the two inactive chips is "Images".
  const int images_x = other_chips->x + other_chips->width - 12;
  const int chips_y = other_chips->y + other_chips->height / 2;
  ASSERT_TRUE(pointer_.click(images_x, chips_y));

  // Only the clicked chip is active now.
  Box active{};
  ASSERT_TRUE(testing_support::wait_until([&] {
    const auto box = screen("images.png").bounds_of(kAccent);
    if (box) active = *box;
    return box && box->x > other_chips->x;
  })) << "the accent never moved to the Images chip";
  EXPECT_LE(active.x, images_x);
  EXPECT_GE(active.x + active.width, images_x);

  // The first image is selected; the one below it is the other image, not "beta".
  compositor_.press("Down");
  compositor_.press("Return");
  const std::string bytes = file_bytes(second);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(clipboard_after_copy(bytes, "image/png") == bytes) << "not the file's bytes";
  EXPECT_EQ(exit_status(*picker), 0);
}

// The Pinned chip is there while an entry is pinned and shows the pinned entries; when
// the last pin goes under it, the chip goes and All is active again.
TEST_F(PickerClickTest, ThePinnedChipFiltersAndGoesWithTheLastPin) {
  seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  const auto chips_without_pins = [&] {
    auto plain = open_picker();
    const auto chips = settled_screen("plain.png").bounds_of(kOverlay);
    compositor_.press("Escape");
    EXPECT_EQ(exit_status(*plain), 0);
    return chips;
  }();
  ASSERT_TRUE(chips_without_pins.has_value());
  // Where the chips row shows a colour, left to right: once a chip has the keyboard
  // focus, the search entry's border is no longer the only thing drawn in the chips'
  // colour above them.
  const auto in_chips_row = [&](const ScreenImage& image, Rgb colour) -> std::optional<Box> {
    int left = image.width();
    int right = -1;
    for (int y = chips_without_pins->y; y < chips_without_pins->y + chips_without_pins->height;
         ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.at(x, y) == colour) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    if (right < 0) return std::nullopt;
    return Box{left, chips_without_pins->y, right - left + 1, chips_without_pins->height};
  };
  ASSERT_TRUE(HistoryStore::open()->set_pinned("hash2", true).has_value());  // beta

  auto picker = open_picker();
  const auto chips = in_chips_row(settled_screen("pins.png"), kOverlay);
  ASSERT_TRUE(chips.has_value());
  EXPECT_GT(chips->width, chips_without_pins->width + 30) << "a chip came after Images";
  ASSERT_TRUE(pointer_.click(chips->x + chips->width - 12, chips->y + chips->height / 2));
  ASSERT_TRUE(testing_support::wait_until([&] {
    const auto active = in_chips_row(screen("pinned-chip.png"), kAccent);
    return active && active->x > chips_without_pins->x + chips_without_pins->width;
  })) << "the Pinned chip did not become active";

  // Under Pinned the first row is beta; unpinned, it leaves, and so does the chip.
  compositor_.press_with("ctrl", "p");
  ASSERT_TRUE(testing_support::wait_until([&] {
    const ScreenImage image = screen("unpinned.png");
    const auto overlay = in_chips_row(image, kOverlay);
    const auto active = in_chips_row(image, kAccent);
    return overlay && overlay->width == chips_without_pins->width && active &&
           active->x < chips_without_pins->x;
  })) << "the chip stayed, or All did not become active";
  EXPECT_EQ(count_rows("content_hash IN (SELECT content_hash FROM pins)"), 0);
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha") << "every entry is back";
  EXPECT_EQ(exit_status(*picker), 0);
}

TEST_F(PickerClickTest, ClickOnARowCopiesItAndAClickOutsideThePanelCloses) {
  seed({text_row(0, "one"), text_row(10, "two"), text_row(20, "three")});

  auto picker = open_picker();
  const auto panel = panel_bounds(settled_screen("panel.png"));
  ASSERT_TRUE(panel.has_value());
  // The last row lies along the panel's bottom edge; "one" is the selected row.
  ASSERT_TRUE(pointer_.click(panel->x + panel->width / 2, panel->y + panel->height - 16));
  EXPECT_EQ(clipboard_after_copy("three"), "three");
  EXPECT_EQ(exit_status(*picker), 0);

  picker = open_picker();
  ASSERT_TRUE(pointer_.click(panel->x - 40, panel->y + panel->height / 2));
  EXPECT_EQ(exit_status(*picker), 0);
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_EQ(compositor_.paste().out, "three") << "closing copies nothing";
}

// With --paste a click pastes, and a click with Shift held only copies.
TEST_F(PickerClickTest, WithPasteAClickPastesAndAShiftClickOnlyCopies) {
  seed({text_row(0, "one"), text_row(10, "two"), text_row(20, "three")});
  // The fake Hyprland moves XDG_RUNTIME_DIR to a directory of its own; the Wayland display
  // keeps working when it is named by its full path.
  env_.set("WAYLAND_DISPLAY", compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY"));
  FakeHyprland hyprland;
  const std::string window =
      R"({"address": "0xc0de", "class": "firefox", "at": [100, 100], "size": [800, 300]})";
  const std::string monitors =
      R"([{"name": "HEADLESS-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "focused": true}])";
  hyprland.answer({window, monitors, window, monitors, "unknown request", "ok"});

  auto picker = launch({"--paste"});
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  const auto panel = panel_bounds(settled_screen("panel.png"));
  ASSERT_TRUE(panel.has_value());
  const int row_x = panel->x + panel->width / 2;
  const int last_row_y = panel->y + panel->height - 16;
  {
    // Shift stays down on the seat's keyboard while the pointer clicks, once the picker
    // has been told so (its protocol trace shows the modifiers with Shift's bit).
    testing_support::Process shift({"wtype", "-M", "shift", "-s", "4000", "-m", "shift"});
    static const std::regex shift_down(R"(wl_keyboard#\d+\.modifiers\(\d+, 1, 0, 0, 0\))");
    ASSERT_TRUE(testing_support::wait_until([&] {
      return std::regex_search(picker->err_so_far(), shift_down);
    })) << picker->err_so_far();
    ASSERT_TRUE(pointer_.click(row_x, last_row_y));
    EXPECT_EQ(clipboard_after_copy("three"), "three");
    EXPECT_EQ(exit_status(*picker), 0);
    shift.wait();
  }

  picker = launch({"--paste"});
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  ASSERT_TRUE(pointer_.click(row_x, last_row_y));
  EXPECT_EQ(clipboard_after_copy("three"), "three");
  const auto result = picker->wait(std::chrono::seconds(10));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
  EXPECT_FALSE(("\n" + diagnostics(result.err)).contains("\nteskpick: ")) << result.err;

  std::vector<std::string> requests;
  for (const auto& exchange : hyprland.exchanges()) requests.push_back(exchange.request);
  EXPECT_EQ(requests, (std::vector<std::string>{"j/activewindow", "j/monitors", "j/activewindow",
                                                "j/monitors", "j/status",
                                                "dispatch sendshortcut CTRL,V,address:0xc0de"}));
}

}  // namespace
}  // namespace teskpick
