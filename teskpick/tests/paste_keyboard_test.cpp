// The keyboard paster through real programs: the driver uses it as the picker does, and
// teskpick-paste-target, the window that had the keyboard before, logs what reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_images.hpp"
#include "headless_compositor.hpp"
#include "process.hpp"
#include "seat_keyboard.hpp"
#include "temp_dir.hpp"
#include "text_lines.hpp"
#include "wayland_filter.hpp"

namespace teskpick {
namespace {

using testing_support::Process;
using testing_support::ProcessResult;
using testing_support::SpawnOptions;
using testing_support::wait_until;

constexpr const char* kTargetAppId = "org.teskworks.PasteTarget";
constexpr const char* kClipboardText = "pasted from the history";

using testing_support::has_line;
using testing_support::lines_of;

// Tests call start_keyboard, then start_target, then drive, and read the outcome from two places:
// the driver's output for what the paster believes, and the target's log for what really arrived.
// Members are destroyed in reverse order, so the target process object goes before the folder that
// holds its log.
class PasteKeyboardTest : public testing_support::CompositorTest {
 protected:
  // The user's keyboard, with its layout; the clipboard holds a text.
  void start_keyboard(const std::string& layout, const std::string& variant = "") {
    // The seat gets its keyboard before any client of the test starts, so the target and the
    // driver both meet a seat that already has one.
    keyboard_ = std::make_unique<testing_support::SeatKeyboard>(layout, variant);
    ASSERT_TRUE(keyboard_->ready()) << layout << " " << variant;
    SpawnOptions copy;
    copy.input = kClipboardText;
    ASSERT_EQ(testing_support::run({"wl-copy"}, copy).exit_code, 0);
    // Reading the clipboard back proves that the text is there before a chord is typed; otherwise
    // a failed copy would look like a failed paste.
    ASSERT_EQ(compositor_.paste().out, kClipboardText);
  }

  // The window the user works in, focused.
  void start_target(const std::string& app_id = kTargetAppId) {
    target_ = std::make_unique<Process>(
        std::vector<std::string>{TESKPICK_PASTE_TARGET, "--app-id", app_id, "--log", log_path()});
    // The target must report ready before the driver starts, since it has to be the window that
    // holds the keyboard when the overlay appears.
    ASSERT_TRUE(wait_until([&] { return has_line(target_->out_so_far(), "ready"); }))
        << target_->err_so_far();
  }

  ProcessResult drive(const std::vector<std::string>& args = {},
                      const std::optional<std::string>& display = std::nullopt) const {
    std::vector<std::string> argv{TESKPICK_PASTE_DRIVER};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnOptions options;
    // Only the driver's environment changes. The target stays on the compositor's own display, so
    // a filter hides a protocol from the paster alone.
    if (display) options.environment["WAYLAND_DISPLAY"] = *display;
    return testing_support::run(argv, options);
  }

  std::string log_path() const { return dir_ / "target.log"; }
  // Reads the whole file afresh on each call, so polling sees lines added since. A file that does
  // not exist yet gives an empty string.
  std::string log() const {
    std::ifstream file(log_path());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The driver can exit before the target has handled the keys and the clipboard transfer, so the
  // log is polled for up to 5 seconds instead of being read once.
  bool log_gets(const std::string& line) const {
    return wait_until([&] { return has_line(log(), line); }, std::chrono::seconds(5));
  }

  // A letter typed afterwards reaches the window as a letter alone.
  void expect_no_modifier_left() {
    ASSERT_EQ(compositor_.type("a").exit_code, 0);
    ASSERT_TRUE(log_gets("text " + std::string(kClipboardText) + "a")) << log();
    // The wait above makes sure the line is there; being the last one also shows that nothing
    // followed it.
    EXPECT_EQ(lines_of(log()).back(), "text " + std::string(kClipboardText) + "a");
    EXPECT_TRUE(has_line(log(), "key a")) << log();
  }

  std::string upstream() const { return std::getenv("WAYLAND_DISPLAY"); }

  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::SeatKeyboard> keyboard_;
  std::unique_ptr<Process> target_;
};

struct LayoutCase {
  const char* name;
  const char* layout;
  const char* variant;
};

// GoogleTest finds this through the namespace of LayoutCase and prints the name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the shared fixture, so the TEST_P cases have its helpers while the TEST_F
// cases below run once, without a layout.
class PasteKeyboardLayouts : public PasteKeyboardTest,
                             public testing::WithParamInterface<LayoutCase> {};

TEST_P(PasteKeyboardLayouts, CtrlVReachesTheWindowThatHadTheKeyboard) {
  start_keyboard(GetParam().layout, GetParam().variant);
  start_target();

  const ProcessResult driven = drive();
  EXPECT_EQ(driven.exit_code, 0) << driven.err;
  // Comparing the whole output also fixes the order of the steps: the target is looked up before
  // the overlay shows, and the chord is typed only after the keyboard has left.
  EXPECT_EQ(driven.out, "can_type yes\nlists_toplevels yes\ntarget " + std::string(kTargetAppId) +
                            "\nfocused yes\nleft yes\ntyped ok\n")
      << driven.err;
  // The window saw the letter v with Control, whatever key gives it in this layout.
  EXPECT_TRUE(log_gets("key v ctrl")) << log();
  EXPECT_TRUE(log_gets("text " + std::string(kClipboardText))) << log();
  expect_no_modifier_left();
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, PasteKeyboardLayouts,
                         testing::Values(LayoutCase{"us", "us", ""},
                                         LayoutCase{"us_dvorak", "us", "dvorak"},
                                         // No v at all: the paster's own keymap.
                                         LayoutCase{"ru", "ru", ""},
                                         // v only in the second layout.
                                         LayoutCase{"ru_then_us", "ru,us", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteKeyboardTest, TerminalsGetCtrlShiftV) {
  start_keyboard("us");
  // The id only labels the window here; the driver does not choose a chord by it, so --shift has
  // to ask for the terminal one.
  start_target("foot");

  const ProcessResult driven = drive({"--shift"});
  EXPECT_TRUE(has_line(driven.out, "target foot")) << driven.out;
  EXPECT_TRUE(has_line(driven.out, "typed ok")) << driven.out << driven.err;
  EXPECT_TRUE(log_gets("key v ctrl shift")) << log();
  EXPECT_TRUE(log_gets("text " + std::string(kClipboardText))) << log();
  expect_no_modifier_left();
}

TEST_F(PasteKeyboardTest, WithoutTheToplevelListThereIsNoTargetButThePasteArrives) {
  start_keyboard("us");
  start_target();
  // With this global hidden the paster has no list to take an application id from, and the driver
  // prints "none" for the empty result.
  testing_support::WaylandFilter filter(compositor_.runtime_dir(), upstream(),
                                        {"zwlr_foreign_toplevel_manager_v1"});
  ASSERT_TRUE(filter.ready());

  const ProcessResult driven = drive({}, filter.display());
  EXPECT_EQ(driven.out,
            "can_type yes\nlists_toplevels no\ntarget none\nfocused yes\nleft yes\ntyped ok\n")
      << driven.err;
  EXPECT_TRUE(log_gets("text " + std::string(kClipboardText))) << log();
}

TEST_F(PasteKeyboardTest, WithoutVirtualKeyboardsNothingIsTyped) {
  start_keyboard("us");
  start_target();
  testing_support::WaylandFilter filter(compositor_.runtime_dir(), upstream(),
                                        {"zwp_virtual_keyboard_manager_v1"});
  ASSERT_TRUE(filter.ready());

  const ProcessResult driven = drive({}, filter.display());
  EXPECT_EQ(driven.out, "can_type no\nlists_toplevels yes\ntarget " + std::string(kTargetAppId) +
                            "\nfocused yes\nleft yes\ntyped unavailable\n")
      << driven.err;
  // The window got the keyboard back and nothing else: a letter typed now is the first
  // thing it sees.
  ASSERT_EQ(compositor_.type("a").exit_code, 0);
  ASSERT_TRUE(log_gets("text a")) << log();
  // An exact match, safe to make only after the wait above: a stray v or a pasted text would add
  // lines or change "text a".
  EXPECT_EQ(log(), "key a\ntext a\n");
}

// A seat that has never had a keyboard (a headless or touch-only session) must not be
// asked for one: that is a protocol error, which would end the picker's connection.
TEST_F(PasteKeyboardTest, ASeatThatNeverHadAKeyboardIsNotAskedForOne) {
  // Neither start_keyboard nor start_target is called, so the seat is bare and no other window
  // exists. The "focused" and "typed" lines are left unchecked.
  const ProcessResult driven = drive();
  EXPECT_EQ(driven.exit_code, 0) << driven.err;
  // This is the system's text for EPROTO, which shows up in the error output when the compositor
  // ends a connection for breaking the protocol.
  EXPECT_FALSE(driven.err.contains("Protocol error")) << driven.err;
  EXPECT_TRUE(has_line(driven.out, "can_type yes")) << driven.out;
  EXPECT_TRUE(has_line(driven.out, "left yes")) << driven.out;
}

TEST_F(PasteKeyboardTest, APanelDestroyedInsteadOfHiddenLetsTheKeyboardGoToo) {
  start_keyboard("us");
  start_target();

  const ProcessResult driven = drive({"--destroy"});
  EXPECT_TRUE(has_line(driven.out, "left yes")) << driven.out;
  EXPECT_TRUE(has_line(driven.out, "typed ok")) << driven.out << driven.err;
  EXPECT_TRUE(log_gets("text " + std::string(kClipboardText))) << log();
}

TEST_F(PasteKeyboardTest, NothingIsTypedWhileThePanelKeepsTheKeyboard) {
  start_keyboard("us");
  start_target();

  // The overlay never gives the keyboard up, so the driver's wait, limited to 2000 ms, ends with
  // "left no" and type_chord must then refuse.
  const ProcessResult driven = drive({"--keep-shown"});
  EXPECT_EQ(driven.out, "can_type yes\nlists_toplevels yes\ntarget " + std::string(kTargetAppId) +
                            "\nfocused yes\nleft no\ntyped still-focused\n")
      << driven.err;
  // Once the driver has gone the window has the keyboard again, and nothing reached it.
  ASSERT_EQ(compositor_.type("a").exit_code, 0);
  ASSERT_TRUE(log_gets("text a")) << log();
  EXPECT_EQ(log(), "key a\ntext a\n");
}

TEST_F(PasteKeyboardTest, AnImageOnTheClipboardReachesTheWindow) {
  start_keyboard("us");
  // Width and height differ, so a swap would show in "image 37x21". The largest x is 36, and 36 *
  // 7 = 252, so the columns all get different values.
  const std::string png = testing_support::png_image(
      {37, 21, 8, 2, false}, [](std::uint32_t x, std::uint32_t, int) { return (x * 7) % 256; });
  SpawnOptions copy;
  copy.input = png;
  // Must come after start_keyboard, which puts its text on the clipboard; this copy replaces it.
  ASSERT_EQ(testing_support::run({"wl-copy", "--type", "image/png"}, copy).exit_code, 0);
  start_target();

  const ProcessResult driven = drive();
  EXPECT_TRUE(has_line(driven.out, "typed ok")) << driven.out << driven.err;
  EXPECT_TRUE(log_gets("image 37x21")) << log();
}

}  // namespace
}  // namespace teskpick
