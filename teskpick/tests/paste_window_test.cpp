// Pasting on sway, through the real program: the user's window (teskpick-paste-target,
// which logs every key and paste it gets) has the keyboard, the panel opens over it, and a
// pick puts the entry into that window with the picker's own virtual keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_images.hpp"
#include "picker_fixture.hpp"
#include "seat_keyboard.hpp"
#include "text_lines.hpp"
#include "wayland_filter.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_picker::png_row;
using testing_picker::text_row;
using testing_support::Process;
using testing_support::wait_until;

constexpr char kHeldBefore[] = "what the clipboard held before";
constexpr char kTargetAppId[] = "org.teskworks.PasteTarget";

using testing_support::has_line;
using testing_support::lines_of;

class PasteWindowTest : public testing_picker::PickerTest {
 protected:
  // The user's keyboard on the seat, a clipboard that holds something else, and foot
  // known as a terminal by its desktop entry.
  void SetUp() override {
    PickerTest::SetUp();
    keyboard_ = std::make_unique<testing_support::SeatKeyboard>("us");
    ASSERT_TRUE(keyboard_->ready());
    testing_support::SpawnOptions copy;
    copy.input = kHeldBefore;
    ASSERT_EQ(testing_support::run({"wl-copy"}, copy).exit_code, 0);
    fs::create_directories(home_.path() / "data/applications");
    std::ofstream(home_.path() / "data/applications/foot.desktop")
        << "[Desktop Entry]\nType=Application\nName=Foot\nExec=foot\n"
           "Categories=System;TerminalEmulator;\n";
  }

  // The window the user works in, with the keyboard.
  void start_target(const std::string& app_id = kTargetAppId) {
    target_ = std::make_unique<Process>(std::vector<std::string>{
        TESKPICK_PASTE_TARGET, "--app-id", app_id, "--log", home_ / "target.log"});
    ASSERT_TRUE(wait_until([&] { return has_line(target_->out_so_far(), "ready"); }))
        << target_->err_so_far();
  }

  std::string log() const {
    std::ifstream file(home_ / "target.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool log_gets(const std::string& line) const {
    return wait_until([&] { return has_line(log(), line); }, std::chrono::seconds(5));
  }

  // Opens the panel with `args`, presses `key` (with Shift when asked), and waits for the
  // run's end; what it said.
  // `picker_env` is set for the picker alone: wtype and wl-paste keep the test's own.
  std::string pick(const std::vector<std::string>& args, const std::string& key = "Return",
                   bool shift = true,
                   const std::vector<std::pair<std::string, std::string>>& picker_env = {}) {
    std::vector<std::pair<std::string, std::string>> restore;
    for (const auto& [name, value] : picker_env) {
      restore.emplace_back(name, std::getenv(name.c_str()));
      env_.set(name, value);
    }
    auto picker = launch(args);
    for (const auto& [name, value] : restore) env_.set(name, value);
    EXPECT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
    if (shift) {
      compositor_.press_with("shift", key);
    } else {
      compositor_.press(key);
    }
    const auto result = picker->wait(std::chrono::seconds(15));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
    return diagnostics(result.err);
  }

  // A letter typed afterwards reaches the window as a letter alone.
  void expect_no_modifier_left(const std::string& text_before) {
    ASSERT_EQ(compositor_.type("x").exit_code, 0);
    EXPECT_TRUE(log_gets("text " + text_before + "x")) << log();
    EXPECT_TRUE(has_line(log(), "key x")) << log();
  }

  std::unique_ptr<testing_support::SeatKeyboard> keyboard_;
  std::unique_ptr<Process> target_;
};

// The chosen entry, never what the clipboard held, nor the newest entry.
TEST_F(PasteWindowTest, ShiftReturnPutsTheChosenEntryIntoTheWindow) {
  seed({text_row(0, "alpha"), text_row(10, "beta")});
  start_target();
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  compositor_.press("Down");
  compositor_.press_with("shift", "Return");
  const auto result = picker->wait(std::chrono::seconds(15));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);

  EXPECT_TRUE(log_gets("text beta")) << log();
  EXPECT_TRUE(has_line(log(), "key v ctrl")) << log();
  EXPECT_FALSE(log().contains(kHeldBefore)) << log();
  EXPECT_EQ(clipboard_after_copy("beta"), "beta");
  expect_no_modifier_left("beta");
}

TEST_F(PasteWindowTest, TerminalsGetCtrlShiftVAndOtherWindowsCtrlV) {
  seed({text_row(0, "alpha")});
  const std::pair<const char*, const char*> cases[] = {{"foot", "key v ctrl shift"},
                                                       {kTargetAppId, "key v ctrl"}};
  for (const auto& [app_id, chord] : cases) {
    start_target(app_id);
    pick({});
    EXPECT_TRUE(log_gets(chord)) << app_id << "\n" << log();
    EXPECT_TRUE(log_gets("text alpha")) << app_id << "\n" << log();
    target_.reset();
    fs::remove(home_ / "target.log");
  }
}

TEST_F(PasteWindowTest, AnImageEntryReachesAWindowThatReadsPng) {
  const std::string image = home_ / "shot.png";
  std::ofstream(image, std::ios::binary) << testing_support::black_png({37, 21});
  seed({png_row(0, image)});
  start_target();
  pick({});
  EXPECT_TRUE(log_gets("image 37x21")) << log();
}

// --paste makes Return paste: in a picker of its own run and in a resident one, which
// the key's program hands it to.
TEST_F(PasteWindowTest, PasteMakesReturnPasteWithAndWithoutAResident) {
  seed({text_row(0, "alpha")});
  start_target();
  pick({"--paste"}, "Return", false);
  EXPECT_TRUE(log_gets("text alpha")) << log();

  auto resident = launch({"--resident"});
  const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/teskpick-" +
                             std::getenv("WAYLAND_DISPLAY") + ".sock";
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); })) << resident->err_so_far();
  const auto front = testing_support::run({TESKPICK_BINARY, "--paste"});
  ASSERT_EQ(front.exit_code, 0) << front.err;
  ASSERT_TRUE(wait_until([&] { return resident->err_so_far().contains("attach(wl_buffer#"); }))
      << resident->err_so_far();
  compositor_.press("Return");
  EXPECT_TRUE(log_gets("text alphaalpha")) << log();
  expect_no_modifier_left("alphaalpha");
}

// A wl-copy that fails never takes the clipboard: nothing is typed into the window, which
// would otherwise paste what the clipboard held before.
TEST_F(PasteWindowTest, NoKeysWhenWlCopyFails) {
  seed({text_row(0, "alpha")});
  start_target();
  const fs::path bin = home_.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "wl-copy") << "#!/bin/sh\ncat >/dev/null\nexit 1\n";
  fs::permissions(bin / "wl-copy", fs::perms::owner_all);
  const std::string said =
      pick({}, "Return", true, {{"PATH", bin.string() + ":" + std::getenv("PATH")}});

  EXPECT_TRUE(
      said.contains("teskpick: nothing was pasted: the clipboard did not take the "
                    "entry in time"))
      << said;
  EXPECT_EQ(compositor_.paste().out, kHeldBefore);
  EXPECT_FALSE(log().contains("key v")) << log();
}

// GNOME and KDE offer no virtual keyboard: the entry is copied, one line says why it was
// not pasted, and the run ends well.
TEST_F(PasteWindowTest, WithoutVirtualKeyboardsOneLineAndTheCopyStays) {
  seed({text_row(0, "alpha")});
  start_target();
  const std::string upstream = std::getenv("WAYLAND_DISPLAY");
  testing_support::WaylandFilter filter(compositor_.runtime_dir(), upstream,
                                        {"zwp_virtual_keyboard_manager_v1"});
  ASSERT_TRUE(filter.ready());
  // The picker alone goes through the filter: wtype needs the virtual keyboard itself.
  const std::string said = pick({}, "Return", true, {{"WAYLAND_DISPLAY", filter.display()}});

  std::vector<std::string> lines;
  for (const std::string& line : lines_of(said)) {
    if (line.starts_with("teskpick: ")) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"teskpick: pasting is not available on this desktop; "
                                            "the entry is on the clipboard"});
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  EXPECT_FALSE(log().contains("key v")) << log();
}

}  // namespace
}  // namespace teskpick
