// The resident picker through the real programs: `teskpick --resident` started once, and
// `teskpick` run as the key binding runs it, in a headless compositor.
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "fake_hyprland.hpp"
#include "file_bytes.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_picker::kNow;
using testing_picker::text_row;
using testing_support::Box;
using testing_support::ProcessResult;
using testing_support::Rgb;
using testing_support::ScreenImage;

constexpr Rgb kSurface{0x1a, 0x1a, 0x1a};  // built-in surface: the search entry
constexpr Rgb kBlack{0, 0, 0};             // sway's background around the panel
constexpr Rgb kAccent{0xea, 0xb6, 0x72};   // built-in accent: the active chip

// What the user manager hands its services here: the folders and the toolkit settings
// that every program of the tests runs with, and the session's display once the
// compositor has imported it.
std::vector<std::string> service_environment(bool with_display) {
  std::vector<std::string> names{"XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "PATH"};
  names.insert(names.end(), {"GSK_RENDERER", "GDK_BACKEND", "GTK_A11Y", "NO_AT_BRIDGE",
                             "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS"});
  if (with_display) names.push_back("WAYLAND_DISPLAY");
  return names;
}

class ResidentTest : public testing_picker::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  }

  std::string socket_path() const {
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/teskpick-" +
           fs::path(std::getenv("WAYLAND_DISPLAY")).filename().string() + ".sock";
  }

  // Started as a user starts it, and ready once its socket is there.
  std::unique_ptr<testing_support::Process> start_resident() const {
    auto resident = launch({"--resident"});
    EXPECT_TRUE(testing_support::wait_until([&] { return fs::exists(socket_path()); }))
        << diagnostics(resident->err_so_far());
    return resident;
  }

  // What the key binding runs.
  ProcessResult press_key() const { return testing_support::run({TESKPICK_BINARY}); }

  std::string activated_socket() const { return compositor_.runtime_dir() + "/teskpick.sock"; }

  // systemd's socket activation: the resident starts on the first connection to
  // teskpick.sock and takes over the listening socket. Like the user manager, it hands
  // the service the environment it is told to.
  testing_support::Process activate_on_first_connection(
      const std::vector<std::string>& environment = service_environment(true)) const {
    std::vector<std::string> command{"systemd-socket-activate", "-l", activated_socket()};
    for (const auto& name : environment) command.push_back("--setenv=" + name);
    command.insert(command.end(), {TESKPICK_BINARY, "--resident"});
    testing_support::Process activator(command);
    EXPECT_TRUE(testing_support::wait_until([&] { return fs::exists(activated_socket()); }))
        << activator.err_so_far();
    return activator;
  }

  // Whether `key`, a key press that found no resident to take it, became the picker of
  // its own run: on screen, holding the single-instance lock.
  bool became_the_picker(const testing_support::Process& key) const {
    return wait_for_first_frame(key) && testing_support::wait_until([&] {
             return testing_support::file_bytes(lock_file()) == std::to_string(key.pid());
           });
  }

  bool panel_on_screen() const {
    const std::string path = home_ / "screen.png";
    if (compositor_.screenshot(path).exit_code != 0) return false;
    const auto image = ScreenImage::load(path);
    return image && image->count(kSurface) > 5000;
  }

  // Waits until the panel is on screen, or off it.
  bool panel_becomes(bool shown) const {
    return testing_support::wait_until([&] { return panel_on_screen() == shown; }, 10s);
  }

  // The panel's height on screen (it grows by a row's with every row), once the panel has
  // been drawn the same twice in a row; none when it is not shown.
  std::optional<int> steady_panel_height() const {
    std::optional<int> last;
    const bool steady = testing_support::wait_until([&] {
      const std::string path = home_ / "height.png";
      if (compositor_.screenshot(path).exit_code != 0) return false;
      const auto image = ScreenImage::load(path);
      std::optional<int> height;
      if (image && image->count(kSurface) > 5000) {
        if (const auto box = image->bounds_of_content(kBlack)) height = box->height;
      }
      const bool same = height && height == last;
      last = height;
      return same;
    });
    return steady ? last : std::nullopt;
  }

  void exec_sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history_db().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }

  static std::size_t open_descriptors(pid_t pid) {
    const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

// The key shows the history as it is now; Escape and Return hide the panel and the
// resident stays.
TEST_F(ResidentTest, TheKeyShowsThePresentAndLeavingOnlyHides) {
  auto resident = start_resident();
  EXPECT_FALSE(panel_on_screen()) << "hidden until the key is pressed";
  const auto key = press_key();
  EXPECT_TRUE(key.exited && key.exit_code == 0) << key.err;
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Escape");
  ASSERT_TRUE(panel_becomes(false));
  EXPECT_TRUE(resident->running());

  // Meanwhile one entry is recorded and another deleted.
  exec_sql("INSERT INTO history VALUES (9, " + std::to_string(kNow + 10) +
           ", 'text/plain', 'delta', NULL, 'hash9');"
           "DELETE FROM history WHERE content = 'beta';");
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("delta"), "delta") << "the entry recorded while hidden";
  ASSERT_TRUE(panel_becomes(false));

  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Down");
  compositor_.press("Down");
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("gamma"), "gamma") << "beta is gone";
  ASSERT_TRUE(panel_becomes(false));
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Another program holds the history locked (a backup, a database browser left open):
// the key shows the panel all the same, with the rows of the last showing, and the entry
// recorded meanwhile joins them once the lock is gone.
TEST_F(ResidentTest, ALockedHistoryHoldsUpNoShowing) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  const auto three_rows = steady_panel_height();
  ASSERT_TRUE(three_rows);
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(false));

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &holder), SQLITE_OK);
  const std::string record = "BEGIN EXCLUSIVE; INSERT INTO history VALUES (9, " +
                             std::to_string(kNow + 10) + ", 'text/plain', 'delta', NULL, 'hash9');";
  ASSERT_EQ(sqlite3_exec(holder, record.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_EQ(steady_panel_height(), three_rows)
      << "shown while the history is still locked, with the rows of the last showing";
  ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);

  EXPECT_TRUE(testing_support::wait_until([&] {
    const auto height = steady_panel_height();
    return height && three_rows && *height > *three_rows;
  })) << "the entry recorded meanwhile joins the rows";
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("delta"), "delta") << "the newest selected, as at a showing";
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Delete and Ctrl+P on a history that another program holds locked hold up nothing: the
// key pressed meanwhile is answered by the resident, which hides, and no picker of its
// own run opens a second panel. Hidden before it could be made, the change is not made
// when the lock goes, and the next showing lists the history as it is.
TEST_F(ResidentTest, AChangeOnALockedHistoryLeavesTheKeyAnswered) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  const auto three_rows = steady_panel_height();
  ASSERT_TRUE(three_rows);
  for (const auto& [modifier, key] : {std::pair{"", "Delete"}, std::pair{"ctrl", "p"}}) {
    SCOPED_TRACE(key);
    testing_picker::HistoryHold hold(history_db());
    ASSERT_TRUE(hold.held());
    if (*modifier == '\0') {
      compositor_.press(key);
    } else {
      compositor_.press_with(modifier, key);
    }
    ASSERT_TRUE(testing_support::wait_until([&] { return has_history_open(resident->pid()); }))
        << "the key reached the resident";

    const auto answered = testing_support::run({TESKPICK_BINARY}, {}, 10s);
    EXPECT_TRUE(answered.exited && answered.exit_code == 0) << "the resident answered the key";
    EXPECT_TRUE(panel_becomes(false));
    EXPECT_FALSE(fs::exists(lock_file())) << "no picker of its own run started";
    hold.release();

    ASSERT_EQ(press_key().exit_code, 0);
    EXPECT_EQ(steady_panel_height(), three_rows) << "every row listed again";
    EXPECT_EQ(count_rows(), 3);
    EXPECT_EQ(count_pinned(), 0);
  }
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Delete on a locked history: the row stays while the lock is held, and goes once the
// lock is gone and its removal committed, the selection on its neighbour.
TEST_F(ResidentTest, ADeleteOnALockedHistoryLandsWhenTheLockGoes) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  const auto three_rows = steady_panel_height();
  ASSERT_TRUE(three_rows);
  testing_picker::HistoryHold hold(history_db());
  ASSERT_TRUE(hold.held());
  compositor_.press("Delete");  // alpha, the newest
  ASSERT_TRUE(tried_the_history(resident->pid()));
  EXPECT_EQ(steady_panel_height(), three_rows) << "the row stays while the history is locked";
  hold.release();

  EXPECT_TRUE(testing_support::wait_until([&] { return count_rows() == 2; }));
  EXPECT_EQ(count_rows("content = 'alpha'"), 0);
  EXPECT_TRUE(testing_support::wait_until([&] {
    const auto height = steady_panel_height();
    return height && *height < *three_rows;
  })) << "its row goes";
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("beta"), "beta") << "the neighbour selected";
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Ctrl+P on a locked history pins the entry once the lock is gone.
TEST_F(ResidentTest, APinOnALockedHistoryLandsWhenTheLockGoes) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Down");
  testing_picker::HistoryHold hold(history_db());
  ASSERT_TRUE(hold.held());
  compositor_.press_with("ctrl", "p");  // beta
  ASSERT_TRUE(tried_the_history(resident->pid()));
  hold.release();

  EXPECT_TRUE(testing_support::wait_until([&] { return count_pinned() == 1; }));
  EXPECT_EQ(count_rows("content = 'beta' AND content_hash IN (SELECT content_hash FROM pins)"), 1);
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("beta"), "beta") << "still selected";
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Copied again while the panel was hidden, an entry comes back on top under a new id,
// and keeps its row: Delete removes the entry as it is now, not the id it had.
TEST_F(ResidentTest, ARowCopiedAgainDeletesTheEntryAsItIsNow) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(false));
  exec_sql(
      "DELETE FROM history WHERE content_hash = 'hash3';"
      "INSERT INTO history VALUES (9, " +
      std::to_string(kNow + 10) + ", 'text/plain;charset=utf-8', 'gamma', NULL, 'hash3');");

  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Delete");  // gamma, on top again
  EXPECT_TRUE(testing_support::wait_until([&] { return count_rows("content = 'gamma'") == 0; }));
  EXPECT_EQ(count_rows(), 2);
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// A second key press while the panel is shown hides it; what was typed is gone at the
// next showing, which starts again from the newest entry.
TEST_F(ResidentTest, TwoKeyPressesShowThenHideAndTheQueryIsNotKept) {
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.type("gam");
  compositor_.press("Down");
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(false));

  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  EXPECT_TRUE(resident->running());
}

// The output's scale changes while the resident picker is hidden: at the next showing
// its thumbnails are drawn for the new scale, not stretched.
TEST_F(ResidentTest, ThumbnailsFollowAScaleChangeWhileHidden) {
  const std::string image = home_ / "checkerboard.png";
  std::ofstream(image, std::ios::binary) << testing_picker::checkerboard_png();
  exec_sql("INSERT INTO history VALUES (9, " + std::to_string(kNow + 10) +
           ", 'image/png', NULL, '" + image + "', 'hash9');");
  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  const std::string path = home_ / "thumbnail.png";
  const auto screen = [&] {
    compositor_.screenshot(path);
    return ScreenImage::load(path);
  };
  // At scale 1 the "normal" thumbnail is shown as it is: 128 by 48 pixels of purple.
  ASSERT_TRUE(testing_support::wait_until([&] {
    const auto shot = screen();
    return shot && shot->count_near(Rgb{128, 0, 128}, 2) == 128 * 48;
  })) << "see "
      << path;
  compositor_.press("Escape");
  ASSERT_TRUE(panel_becomes(false));

  ASSERT_EQ(compositor_.set_output_scale(2).exit_code, 0);
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(testing_support::wait_until(
      [&] {
        const auto shot = screen();
        return shot && testing_picker::checkerboard_share(*shot, 256, 96) > 0.99;
      },
      10s))
      << "see " << path;
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

TEST_F(ResidentTest, ASecondResidentRefusesWithOneLine) {
  auto resident = start_resident();
  auto second = launch({"--resident"});
  const auto result = second->wait(10s);
  EXPECT_TRUE(result.exited && result.exit_code == 1);
  EXPECT_EQ(diagnostics(result.err), "teskpick: a resident picker already runs for this display (" +
                                         compositor_.runtime_dir() + "/teskpick-" +
                                         std::getenv("WAYLAND_DISPLAY") + ".lock)\n");
  EXPECT_TRUE(resident->running());
}

// Nothing to reach: a socket that a resident left behind when it died, or one that
// another user owns. The key starts the picker the usual way, at once.
TEST_F(ResidentTest, AStaleOrForeignSocketLeadsToAColdStart) {
  auto resident = start_resident();
  resident->signal(SIGKILL);
  resident->wait(10s);
  ASSERT_TRUE(fs::exists(socket_path())) << "killed, it could not remove its socket";

  const auto cold_start = [&](const char* name) {
    auto picker = launch();
    EXPECT_TRUE(wait_for_first_frame(*picker)) << name << ": " << picker->err_so_far();
    EXPECT_TRUE(testing_support::wait_until([&] {
      return testing_support::file_bytes(lock_file()) == std::to_string(picker->pid());
    })) << name
        << ": the picker of its own run holds the lock";
    compositor_.press("Escape");
    EXPECT_EQ(exit_status(*picker), 0) << name;
  };
  cold_start("stale socket");

  if (::geteuid() != 0) GTEST_SKIP() << "changing a socket's owner needs root";
  fs::remove(socket_path());
  auto live = start_resident();
  ASSERT_EQ(::chown(socket_path().c_str(), 65534, 65534), 0);
  cold_start("another user's socket");
  EXPECT_FALSE(panel_on_screen()) << "the resident was never asked";
  EXPECT_TRUE(live->running());
}

// What the key shows is what a picker of its own run draws: the same panel, styled and
// placed the same.
TEST_F(ResidentTest, TheShownPanelIsTheOneAFreshPickerDraws) {
  struct Look {
    std::optional<Box> bounds;
    std::size_t surface = 0;
    std::size_t accent = 0;
  };
  const auto look = [&] {
    Look seen;
    // Twice the same in a row: the panel is drawn and stays.
    std::optional<Box> last;
    testing_support::wait_until([&] {
      const std::string shot = home_ / "look.png";
      if (compositor_.screenshot(shot).exit_code != 0) return false;
      const auto image = ScreenImage::load(shot);
      if (!image) return false;
      seen = {image->bounds_of_content(kBlack), image->count(kSurface), image->count(kAccent)};
      const bool steady = seen.bounds && last && seen.bounds->x == last->x &&
                          seen.bounds->y == last->y && seen.bounds->height == last->height;
      last = seen.bounds;
      return steady && seen.surface > 5000;
    });
    return seen;
  };
  auto fresh = launch();
  ASSERT_TRUE(wait_for_first_frame(*fresh));
  const Look cold = look();
  compositor_.press("Escape");
  ASSERT_EQ(exit_status(*fresh), 0);

  auto resident = start_resident();
  ASSERT_EQ(press_key().exit_code, 0);
  const Look shown = look();
  ASSERT_TRUE(cold.bounds && shown.bounds);
  EXPECT_EQ(shown.bounds->x, cold.bounds->x);
  EXPECT_EQ(shown.bounds->y, cold.bounds->y);
  EXPECT_EQ(shown.bounds->width, cold.bounds->width);
  EXPECT_EQ(shown.bounds->height, cold.bounds->height);
  // The search entry's caret blinks: a few dozen pixels either way.
  EXPECT_NEAR(static_cast<double>(shown.surface), static_cast<double>(cold.surface), 100);
  EXPECT_EQ(shown.accent, cold.accent) << "the active All chip";
}

// Each showing asks the compositor where the active window is now.
TEST_F(ResidentTest, EachShowingIsPlacedByTheActiveWindowOfTheMoment) {
  // The fake compositor moves XDG_RUNTIME_DIR to a directory of its own; the Wayland
  // display keeps working when it is named by its full path.
  env_.set("WAYLAND_DISPLAY", compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY"));
  FakeHyprland hyprland;
  const auto window = [](int x) {
    return std::format(
        R"({{"class": "kitty", "fullscreen": 0, "at": [{}, 100], "size": [400, 300]}})", x);
  };
  const std::string monitors =
      R"([{"name": "HEADLESS-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "focused": true}])";
  hyprland.answer({window(100), monitors, window(900), monitors});
  auto resident = start_resident();

  std::vector<Box> boxes;
  for (int showing = 0; showing < 2; ++showing) {
    ASSERT_EQ(press_key().exit_code, 0);
    ASSERT_TRUE(panel_becomes(true));
    std::optional<Box> box;
    ASSERT_TRUE(testing_support::wait_until([&] {
      const std::string shot = home_ / "placed.png";
      if (compositor_.screenshot(shot).exit_code != 0) return false;
      const auto image = ScreenImage::load(shot);
      box.reset();
      if (image) box = image->bounds_of_content(kBlack);
      return box && (boxes.empty() || box->x != boxes.back().x);
    })) << "showing "
        << showing << ": " << (box ? std::to_string(box->x) : "nothing");
    boxes.push_back(*box);
    compositor_.press("Escape");
    ASSERT_TRUE(panel_becomes(false));
  }
  EXPECT_EQ(boxes[1].x - boxes[0].x, 800) << "it follows the window";
  EXPECT_EQ(boxes[1].y, boxes[0].y);
  std::vector<std::string> requests;
  for (const auto& exchange : hyprland.exchanges()) requests.push_back(exchange.request);
  EXPECT_EQ(requests, (std::vector<std::string>{"j/activewindow", "j/monitors", "j/activewindow",
                                                "j/monitors"}));
}

// `teskpick --paste` hands the option to the resident with its request, and Return then
// pastes that showing's pick; the next showing without it only copies again.
TEST_F(ResidentTest, PasteFromTheKeysCommandLineHoldsForItsShowing) {
  env_.set("WAYLAND_DISPLAY", compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY"));
  FakeHyprland hyprland;
  const std::string window =
      R"({"address": "0xfeed", "class": "firefox", "fullscreen": 0, "at": [100, 100], "size": [400, 300]})";
  const std::string monitors =
      R"([{"name": "HEADLESS-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "focused": true}])";
  hyprland.answer({window, monitors, "unknown request", "ok", window, monitors});
  auto resident = start_resident();

  // A picker of its own run would still be open here, and the key's run with it.
  const auto key = testing_support::run({TESKPICK_BINARY, "--paste"}, {}, 5s);
  ASSERT_TRUE(key.exited && key.exit_code == 0) << key.err;
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  ASSERT_TRUE(panel_becomes(false));

  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true));
  compositor_.press("Down");
  compositor_.press("Return");
  EXPECT_EQ(clipboard_after_copy("beta"), "beta");
  ASSERT_TRUE(panel_becomes(false));
  EXPECT_TRUE(resident->running());

  std::vector<std::string> requests;
  for (const auto& exchange : hyprland.exchanges()) requests.push_back(exchange.request);
  EXPECT_EQ(requests, (std::vector<std::string>{"j/activewindow", "j/monitors", "j/status",
                                                "dispatch sendshortcut CTRL,V,address:0xfeed",
                                                "j/activewindow", "j/monitors"}));
  EXPECT_FALSE(("\n" + diagnostics(resident->err_so_far())).contains("\nteskpick: "))
      << diagnostics(resident->err_so_far());
}

// Anything but the few words is ignored, and said once however often it comes.
TEST_F(ResidentTest, OtherWordsAreIgnoredAndSaidOnce) {
  auto resident = start_resident();
  const std::string display = std::getenv("WAYLAND_DISPLAY");
  for (const std::string& bytes : {std::string("open sesame\n"), std::string("toggle\n"),
                                   "quit display=" + display + "\n", "toggle display=" + display}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_GT(::write(fd, bytes.data(), bytes.size()), 0);
    ::shutdown(fd, SHUT_WR);
    char answer[8];
    EXPECT_EQ(::read(fd, answer, sizeof answer), 0) << bytes << ": no answer";
    ::close(fd);
  }
  ASSERT_EQ(press_key().exit_code, 0);
  ASSERT_TRUE(panel_becomes(true)) << "the resident still serves";
  const std::string said = diagnostics(resident->err_so_far());
  const std::string line =
      "teskpick: ignored a request that is not \"toggle\", \"show\" or \"hide\" for a "
      "display\n";
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
}

// Showing and hiding leaves nothing open behind.
TEST_F(ResidentTest, DescriptorsAreTheSameAfterFiftyShowings) {
  auto resident = start_resident();
  const auto cycle = [&] {
    ASSERT_EQ(press_key().exit_code, 0);
    ASSERT_TRUE(panel_becomes(true));
    ASSERT_EQ(press_key().exit_code, 0);
    ASSERT_TRUE(panel_becomes(false));
  };
  cycle();
  const std::size_t after_one = open_descriptors(resident->pid());
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(press_key().exit_code, 0);
    ASSERT_EQ(press_key().exit_code, 0);
  }
  cycle();
  EXPECT_EQ(open_descriptors(resident->pid()), after_one);
  EXPECT_TRUE(resident->running());
}

// systemd's socket activation hands the listening socket over; the first key press
// starts the resident and is answered by it.
TEST_F(ResidentTest, SocketActivationStartsItOnTheFirstKeyPress) {
  testing_support::Process activator = activate_on_first_connection();
  const auto key = press_key();
  EXPECT_TRUE(key.exited && key.exit_code == 0) << key.err;
  ASSERT_TRUE(panel_becomes(true)) << activator.err_so_far();
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(panel_becomes(false));
}

// A resident held up beyond the key's wait (here stopped) loses that key press to a
// picker of its own run, and does not act on it when it goes on: one panel at a time,
// and every later key press toggles the resident once.
TEST_F(ResidentTest, AKeyPressThatGaveUpWaitingIsNotActedOnLater) {
  auto resident = start_resident();
  resident->signal(SIGSTOP);
  const auto key = launch();
  EXPECT_TRUE(became_the_picker(*key)) << diagnostics(key->err_so_far());
  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*key), 0);

  resident->signal(SIGCONT);
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(panel_becomes(true)) << "the key press that gave up was acted on as well";
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(panel_becomes(false)) << "a key press meant to close closes";
  EXPECT_TRUE(resident->running()) << diagnostics(resident->err_so_far());
}

// Started by socket activation from a user manager that lacks WAYLAND_DISPLAY, the
// resident has no display to open: the key press that started it gets no answer and
// starts the picker itself, and the resident says in one line what is missing.
TEST_F(ResidentTest, WithoutADisplayTheKeyPressThatStartedItFallsBack) {
  testing_support::Process activator = activate_on_first_connection(service_environment(false));
  const auto key = launch();
  EXPECT_TRUE(became_the_picker(*key)) << activator.err_so_far();
  const auto ended = activator.wait(10s);
  EXPECT_TRUE(ended.exited && ended.exit_code == 1) << ended.err;
  std::istringstream lines(ended.err);
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("teskpick")) said.push_back(line);
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "teskpick: no Wayland display to open: WAYLAND_DISPLAY is not set (a user "
                      "manager that starts the resident picker gets the session's with systemctl "
                      "--user import-environment WAYLAND_DISPLAY)"}))
      << ended.err;
  compositor_.press("Escape");
  EXPECT_EQ(exit_status(*key), 0);
}

// teskpick.sock is the same socket for every display of the user; its resident serves
// the display it opened alone. A key pressed on another display (here another name for
// the same compositor, so that a panel shown for it would be seen) starts the picker of
// its own run there.
TEST_F(ResidentTest, AKeyPressOnAnotherDisplayIsLeftToAPickerOfItsOwn) {
  const std::string own = std::getenv("WAYLAND_DISPLAY");
  ASSERT_NE(own, "wayland-2");
  fs::create_symlink(compositor_.runtime_dir() + "/" + own,
                     compositor_.runtime_dir() + "/wayland-2");
  testing_support::Process activator = activate_on_first_connection();
  testing_support::SpawnOptions options;
  options.environment = {{"WAYLAND_DISPLAY", "wayland-2"}, {"WAYLAND_DEBUG", "client"}};
  testing_support::Process key({TESKPICK_BINARY}, options);
  EXPECT_TRUE(became_the_picker(key)) << activator.err_so_far();
  compositor_.press("Escape");
  EXPECT_EQ(exit_status(key), 0);
  EXPECT_FALSE(panel_on_screen()) << "the resident showed nothing";

  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(panel_becomes(true)) << "it serves its own display";
  EXPECT_NE(activator.err_so_far().find("teskpick: turned away a request for the display "
                                        "wayland-2: this resident picker serves " +
                                        own + "\n"),
            std::string::npos)
      << activator.err_so_far();
}

}  // namespace
}  // namespace teskpick
