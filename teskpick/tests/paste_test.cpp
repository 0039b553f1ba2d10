// Pasting after a pick, through the real program: the entry goes on the clipboard, the
// panel closes, and Hyprland (a fake request socket here) is asked to send the chord to
// the window that was active when the panel opened. Whatever comes of that, the entry
// stays on the clipboard and the run ends with 0.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_hyprland.hpp"
#include "picker_fixture.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_picker::png_row;
using testing_picker::text_row;

constexpr char kAddress[] = "0x5e1f00d2a0";
constexpr char kMonitors[] =
    R"([{"name": "HEADLESS-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "focused": true}])";
constexpr char kClassicStatus[] = "unknown request";
constexpr char kLuaStatus[] = R"({"configProvider": "lua", "backend": "headless"})";

std::string active_window(const std::string& class_name, const std::string& address = kAddress) {
  return R"({"address": ")" + address + R"(", "class": ")" + class_name +
         R"(", "fullscreen": 0, "at": [100, 100], "size": [800, 300]})";
}

std::vector<std::string> requests(FakeHyprland& hyprland) {
  std::vector<std::string> sent;
  for (const auto& exchange : hyprland.exchanges()) sent.push_back(exchange.request);
  return sent;
}

std::vector<std::string> placement_then(std::vector<std::string> more) {
  std::vector<std::string> all{"j/activewindow", "j/monitors"};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// The program's own lines on standard error.
std::vector<std::string> said(const std::string& diagnostics) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = diagnostics.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = diagnostics.substr(start, end - start);
    if (line.starts_with("teskpick: ")) lines.push_back(line);
  }
  return lines;
}

class PasteTest : public testing_picker::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // The fake Hyprland moves XDG_RUNTIME_DIR to a directory of its own; the Wayland
    // display keeps working when it is named by its full path.
    env_.set("WAYLAND_DISPLAY", compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY"));
    // foot is a terminal, by its desktop entry; nothing else is known.
    env_.set("XDG_DATA_DIRS", home_ / "system");
    fs::create_directories(home_.path() / "data/applications");
    std::ofstream(home_.path() / "data/applications/foot.desktop")
        << "[Desktop Entry]\nType=Application\nName=Foot\nCategories=System;TerminalEmulator;\n";
  }

  // Opens the picker, presses Return (with Shift when asked) and waits for its end; what
  // it said on standard error.
  void seed_texts() const { seed({text_row(0, "alpha"), text_row(10, "beta")}); }

  std::vector<std::string> pick(bool shift, const std::vector<std::string>& args = {}) {
    auto picker = launch(args);
    EXPECT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
    if (shift) {
      compositor_.press_with("shift", "Return");
    } else {
      compositor_.press("Return");
    }
    const auto result = picker->wait(std::chrono::seconds(15));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
    return said(diagnostics(result.err));
  }
};

TEST_F(PasteTest, ShiftReturnPastesThroughHyprlandInTheDialectItsStatusNames) {
  seed_texts();
  const struct {
    std::string status;
    std::string class_name;
    std::string dispatch;
  } cases[] = {
      {kClassicStatus, "firefox", "dispatch sendshortcut CTRL,V,address:" + std::string(kAddress)},
      {R"({"configProvider": "hyprlang"})", "foot",
       "dispatch sendshortcut CTRL SHIFT,V,address:" + std::string(kAddress)},
      {kLuaStatus, "firefox",
       R"(dispatch hl.dsp.send_shortcut({mods="CTRL", key="V", window="address:)" +
           std::string(kAddress) + R"("}))"},
      {kLuaStatus, "foot",
       R"(dispatch hl.dsp.send_shortcut({mods="CTRL SHIFT", key="V", window="address:)" +
           std::string(kAddress) + R"("}))"},
  };
  for (const auto& c : cases) {
    FakeHyprland hyprland;
    hyprland.answer({active_window(c.class_name), kMonitors, c.status, "ok"});
    EXPECT_EQ(pick(true), std::vector<std::string>{}) << c.dispatch;
    EXPECT_EQ(requests(hyprland), placement_then({"j/status", c.dispatch}));
    EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  }
}

// The window is gone, the compositor refuses, or it does not answer: one line, and the
// entry on the clipboard all the same.
TEST_F(PasteTest, ARefusedOrUnansweredPasteSaysSoInOneLine) {
  seed_texts();
  {
    FakeHyprland hyprland;
    hyprland.answer({active_window("firefox"), kMonitors, kClassicStatus, "Invalid dispatcher"});
    EXPECT_EQ(pick(true), std::vector<std::string>{
                              "teskpick: the entry is on the clipboard, but was not pasted: "
                              "Hyprland did not send the paste shortcut: \"Invalid dispatcher\""});
    EXPECT_EQ(requests(hyprland).size(), 4u);
    EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  }
  {
    FakeHyprland hyprland;
    hyprland.answer_then_stay_silent({active_window("firefox"), kMonitors, kLuaStatus});
    EXPECT_EQ(pick(true), std::vector<std::string>{
                              "teskpick: the entry is on the clipboard, but was not pasted: "
                              "Hyprland did not answer the paste shortcut within 2 seconds"});
    hyprland.release();
    EXPECT_EQ(requests(hyprland).size(), 4u);
    EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  }
}

// The image file has gone: there is nothing to paste.
TEST_F(PasteTest, NothingIsSentWhenTheCopyFailed) {
  seed({png_row(0, home_ / "gone.png"), text_row(10, "beta")});
  FakeHyprland hyprland;
  hyprland.answer({active_window("firefox"), kMonitors});
  EXPECT_EQ(pick(true), std::vector<std::string>{"teskpick: nothing was pasted: the entry could "
                                                 "not be put on the clipboard"});
  EXPECT_EQ(requests(hyprland), placement_then({}));
  EXPECT_NE(compositor_.paste().exit_code, 0) << "nothing copied";
}

// Nothing had the focus when the panel opened.
TEST_F(PasteTest, NothingIsSentWithoutAWindowToPasteInto) {
  seed_texts();
  FakeHyprland hyprland;
  hyprland.answer({"{}", kMonitors});
  EXPECT_EQ(pick(true), std::vector<std::string>{
                            "teskpick: the entry is on the clipboard, but was not pasted: no "
                            "window had the keyboard when the panel opened"});
  EXPECT_EQ(requests(hyprland), placement_then({}));
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
}

TEST_F(PasteTest, PlainReturnOnlyCopiesAndPasteSwapsTheKeys) {
  seed_texts();
  {
    FakeHyprland hyprland;
    hyprland.answer({active_window("firefox"), kMonitors});
    EXPECT_EQ(pick(false), std::vector<std::string>{});
    EXPECT_EQ(requests(hyprland), placement_then({}));
    EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  }
  {
    FakeHyprland hyprland;
    hyprland.answer({active_window("firefox"), kMonitors, kClassicStatus, "ok"});
    EXPECT_EQ(pick(false, {"--paste"}), std::vector<std::string>{});
    EXPECT_EQ(requests(hyprland),
              placement_then(
                  {"j/status", "dispatch sendshortcut CTRL,V,address:" + std::string(kAddress)}));
  }
  {
    // --paste-keys goes before the desktop entries.
    FakeHyprland hyprland;
    hyprland.answer({active_window("firefox"), kMonitors});
    EXPECT_EQ(pick(true, {"--paste", "--paste-keys", "foot=ctrl+v"}), std::vector<std::string>{});
    EXPECT_EQ(requests(hyprland), placement_then({}));
  }
  {
    FakeHyprland hyprland;
    hyprland.answer({active_window("foot"), kMonitors, kClassicStatus, "ok"});
    EXPECT_EQ(pick(false, {"--paste", "--paste-keys", "foot=ctrl+v"}), std::vector<std::string>{});
    EXPECT_EQ(requests(hyprland),
              placement_then(
                  {"j/status", "dispatch sendshortcut CTRL,V,address:" + std::string(kAddress)}));
  }
}

// Where neither Hyprland nor a virtual keyboard of the picker's own can paste, the pick
// still copies and closes, and one line says the entry was not pasted.
TEST_F(PasteTest, ShiftReturnCopiesAndClosesWhereNothingCanPaste) {
  seed_texts();
  const auto lines = pick(true);
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].contains("the entry is on the clipboard")) << lines[0];
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
}

}  // namespace
}  // namespace teskpick
