// The resident picker through the real programs: `teskpick --resident` started once, and
// `teskpick` run as the key binding runs it, in a headless compositor.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "file_bytes.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_picker::kNow;
using testing_picker::text_row;
using testing_support::ProcessResult;
using testing_support::Rgb;
using testing_support::ScreenImage;

constexpr Rgb kSurface{0x1a, 0x1a, 0x1a};  // built-in surface: the search entry

class ResidentTest : public testing_picker::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    seed({text_row(0, "alpha"), text_row(10, "beta"), text_row(20, "gamma")});
  }

  std::string socket_path() const {
    return compositor_.runtime_dir() + "/teskpick-" + std::getenv("WAYLAND_DISPLAY") + ".sock";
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
  const std::string socket = compositor_.runtime_dir() + "/teskpick.sock";
  // Like the user manager, it hands the service the environment it is told to.
  std::vector<std::string> command{"systemd-socket-activate", "-l", socket};
  for (const char* name :
       {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PATH"}) {
    command.push_back(std::string("--setenv=") + name);
  }
  command.insert(command.end(), {TESKPICK_BINARY, "--resident"});
  testing_support::Process activator(command);
  ASSERT_TRUE(testing_support::wait_until([&] { return fs::exists(socket); }))
      << activator.err_so_far();
  const auto key = press_key();
  EXPECT_TRUE(key.exited && key.exit_code == 0) << key.err;
  ASSERT_TRUE(panel_becomes(true)) << activator.err_so_far();
  EXPECT_FALSE(fs::exists(lock_file())) << "no picker of its own run started";
  ASSERT_EQ(press_key().exit_code, 0);
  EXPECT_TRUE(panel_becomes(false));
}

}  // namespace
}  // namespace teskpick
