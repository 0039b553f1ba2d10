// Pasting on sway, through the real program: the user's window (teskpick-paste-target,
// which logs every key and paste it gets) has the keyboard, the panel opens over it, and a
// pick puts the entry into that window with the picker's own virtual keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_images.hpp"
#include "entry_format.hpp"
#include "history_store.hpp"
#include "picker_fixture.hpp"
#include "seat_keyboard.hpp"
#include "text_lines.hpp"
#include "wayland_filter.hpp"
#include "write_transaction.hpp"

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

  // A wl-copy of the test's own, first on the PATH that `with_fake_wl_copy` gives.
  std::string with_fake_wl_copy(const std::string& script) const {
    const fs::path bin = home_.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "wl-copy") << "#!/bin/sh\n" << script;
    fs::permissions(bin / "wl-copy", fs::perms::owner_all);
    return bin.string() + ":" + std::getenv("PATH");
  }

  // The compositor as the picker sees it where data control is missing, as on GNOME or
  // KDE: pastes fall back to wl-copy.
  std::unique_ptr<testing_support::WaylandFilter> without_data_control() const {
    auto filter = std::make_unique<testing_support::WaylandFilter>(
        compositor_.runtime_dir(), std::getenv("WAYLAND_DISPLAY"),
        std::vector<std::string>{"ext_data_control_manager_v1", "zwlr_data_control_manager_v1"});
    EXPECT_TRUE(filter->ready());
    return filter;
  }

  // Starts a resident picker with `picker_env`, and a key's program that wakes it.
  std::unique_ptr<Process> start_resident(
      const std::vector<std::pair<std::string, std::string>>& picker_env) {
    std::vector<std::pair<std::string, std::string>> restore;
    for (const auto& [name, value] : picker_env) {
      restore.emplace_back(name, std::getenv(name.c_str()));
      env_.set(name, value);
    }
    auto resident = launch({"--resident"});
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/teskpick-" +
                               std::getenv("WAYLAND_DISPLAY") + ".sock";
    for (const auto& [name, value] : restore) env_.set(name, value);
    EXPECT_TRUE(wait_until([&] { return fs::exists(socket); })) << resident->err_so_far();
    return resident;
  }
  // The key's program, under the resident's own WAYLAND_DISPLAY.
  void wake_resident(const Process& resident, const std::string& display) {
    const std::size_t frames = count_of(resident.err_so_far(), "attach(wl_buffer#");
    const std::string saved = std::getenv("WAYLAND_DISPLAY");
    env_.set("WAYLAND_DISPLAY", display);
    const auto front = testing_support::run({TESKPICK_BINARY});
    env_.set("WAYLAND_DISPLAY", saved);
    ASSERT_EQ(front.exit_code, 0) << front.err;
    ASSERT_TRUE(wait_until([&] {
      return count_of(resident.err_so_far(), "attach(wl_buffer#") > frames;
    })) << diagnostics(resident.err_so_far());
  }
  static std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }
  // How many times the panel has left the screen: its layer surface goes with it.
  static std::size_t panels_gone(const Process& picker) {
    static const std::regex destroyed(R"(zwlr_layer_surface_v1#\d+\.destroy\()");
    const std::string trace = picker.err_so_far();
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(trace.begin(), trace.end(), destroyed), {}));
  }
  static bool says(const Process& picker, const std::string& line) {
    return wait_until([&] { return has_line(diagnostics(picker.err_so_far()), line); },
                      std::chrono::seconds(10));
  }

  // Keeps `formats` beside the entry `id`, as the recorder's watcher does.
  void add_formats(std::int64_t id, const std::vector<EntryFormat>& formats) const {
    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    auto transaction = store->begin_write();
    ASSERT_TRUE(transaction.has_value());
    ASSERT_TRUE(store->add_formats(*transaction, id, formats).has_value());
    ASSERT_TRUE(commit(*transaction).has_value());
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

// Where data control is missing, a wl-copy that fails never takes the clipboard: nothing is
// typed into the window, which would otherwise paste what the clipboard held before. One
// that fails after another program has copied meanwhile must not have that copy taken for
// the entry.
TEST_F(PasteWindowTest, NoKeysWhenTheFallbackWlCopyFails) {
  seed({text_row(0, "alpha")});
  start_target();
  const auto filter = without_data_control();
  const std::string another_copy =
      "WAYLAND_DISPLAY=" + std::string(std::getenv("WAYLAND_DISPLAY")) +
      " /usr/bin/wl-copy \"another program's copy\" </dev/null\n";
  const std::string scripts[] = {
      "cat >/dev/null\nexit 1\n",
      "cat >/dev/null\n" + another_copy + "sleep 0.3\nexit 1\n",
  };
  for (const std::string& script : scripts) {
    const std::string path = with_fake_wl_copy(script);
    const std::string said =
        pick({}, "Return", true, {{"PATH", path}, {"WAYLAND_DISPLAY", filter->display()}});
    EXPECT_TRUE(
        has_line(said, "teskpick: nothing was pasted: the clipboard did not take the entry"))
        << said;
    EXPECT_FALSE(log().contains("key v")) << log();
    EXPECT_FALSE(log().contains("another program")) << log();
  }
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

// The chord goes only to the window the panel came from: one that was mapped (and took
// the focus) while the panel was open gets no keys, and the line says why.
TEST_F(PasteWindowTest, AWindowThatTookTheFocusMeanwhileGetsNoKeys) {
  seed({text_row(0, "alpha")});
  start_target();
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  Process intruder({TESKPICK_PASTE_TARGET, "--app-id", "org.teskworks.Intruder", "--log",
                    home_ / "intruder.log"});
  ASSERT_TRUE(wait_until([&] {
    return intruder.out_so_far().contains("ready") || !intruder.err_so_far().empty();
  })) << intruder.err_so_far();
  compositor_.press_with("shift", "Return");
  const auto result = picker->wait(std::chrono::seconds(15));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);

  EXPECT_TRUE(has_line(diagnostics(result.err),
                       "teskpick: the entry is on the clipboard, but was not pasted: another "
                       "window took the focus"))
      << diagnostics(result.err);
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  std::ifstream intruder_log(home_ / "intruder.log");
  const std::string intruder_saw{std::istreambuf_iterator<char>(intruder_log), {}};
  EXPECT_FALSE(intruder_saw.contains("key v")) << intruder_saw;
  EXPECT_FALSE(log().contains("key v")) << log();
}

// The window the panel came from closed while it was open: nothing is typed into whatever
// has the keyboard now, and the line says so.
TEST_F(PasteWindowTest, AWindowThatClosedMeanwhileGetsNoKeysAndTheLineSaysSo) {
  seed({text_row(0, "alpha")});
  start_target();
  Process other(
      {TESKPICK_PASTE_TARGET, "--app-id", "org.teskworks.Other", "--log", home_ / "other.log"});
  ASSERT_TRUE(wait_until([&] { return other.out_so_far().contains("ready"); }))
      << other.err_so_far();
  // The user's window is the newer one and has the keyboard.
  start_target();
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  target_.reset();
  compositor_.press_with("shift", "Return");
  const auto result = picker->wait(std::chrono::seconds(15));
  EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);

  EXPECT_TRUE(has_line(diagnostics(result.err),
                       "teskpick: the entry is on the clipboard, but was not pasted: the window "
                       "it was for has closed"))
      << diagnostics(result.err);
  std::ifstream other_log(home_ / "other.log");
  const std::string other_saw{std::istreambuf_iterator<char>(other_log), {}};
  EXPECT_FALSE(other_saw.contains("key v")) << other_saw;
}

// A 5 MiB text, data control missing, and a wl-copy that never reads: the panel goes at
// the key press, the resident answers the next key press and keys typed into its panel
// meanwhile, and at the deadline wl-copy is ended with one line. Nothing is pasted.
TEST_F(PasteWindowTest, AWlCopyThatNeverReadsHoldsUpNoShowing) {
  seed({text_row(0, std::string(5 * 1024 * 1024, 'x'))});
  start_target();
  const auto filter = without_data_control();
  auto resident = start_resident(
      {{"PATH", with_fake_wl_copy("exec sleep 60\n")}, {"WAYLAND_DISPLAY", filter->display()}});
  wake_resident(*resident, filter->display());
  compositor_.press_with("shift", "Return");
  ASSERT_TRUE(wait_until([&] { return panels_gone(*resident) == 1; })) << "the panel went";

  wake_resident(*resident, filter->display());
  const std::size_t frames = count_of(resident->err_so_far(), "attach(wl_buffer#");
  ASSERT_EQ(compositor_.type("q").exit_code, 0);
  EXPECT_TRUE(wait_until([&] {
    return count_of(resident->err_so_far(), "attach(wl_buffer#") > frames;
  })) << "the typed key was answered";

  EXPECT_TRUE(says(*resident,
                   "teskpick: nothing was pasted: wl-copy did not take the entry within 3 "
                   "seconds and was ended"))
      << diagnostics(resident->err_so_far());
  EXPECT_FALSE(log().contains("key v")) << log();
}

// A paste still under way when the panel is shown again leaves the new showing alone:
// no chord into it, and the panel stays.
TEST_F(PasteWindowTest, AShowingDuringAPendingPasteStaysOpen) {
  seed({text_row(0, "alpha")});
  start_target();
  const auto filter = without_data_control();
  // wl-copy takes its time before it takes the clipboard.
  const std::string slow = "f=$(mktemp)\ncat >\"$f\"\nsleep 1\nWAYLAND_DISPLAY=" +
                           std::string(std::getenv("WAYLAND_DISPLAY")) +
                           " /usr/bin/wl-copy \"$@\" <\"$f\"\ns=$?\nrm -f \"$f\"\nexit $s\n";
  auto resident =
      start_resident({{"PATH", with_fake_wl_copy(slow)}, {"WAYLAND_DISPLAY", filter->display()}});
  wake_resident(*resident, filter->display());
  compositor_.press_with("shift", "Return");
  ASSERT_TRUE(wait_until([&] { return panels_gone(*resident) == 1; }));
  wake_resident(*resident, filter->display());

  EXPECT_TRUE(says(*resident,
                   "teskpick: the entry is on the clipboard, but was not pasted: the panel was "
                   "opened again"))
      << diagnostics(resident->err_so_far());
  EXPECT_EQ(panels_gone(*resident), 1u) << "nothing closed the new showing";
  EXPECT_FALSE(log().contains("key v")) << log();
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha") << diagnostics(resident->err_so_far());
}

// Return on an entry of one text runs wl-copy as it always has: no type named, the text on
// its input.
TEST_F(PasteWindowTest, ReturnOnATextOnlyEntryRunsPlainWlCopy) {
  seed({text_row(0, "alpha")});
  start_target();
  const std::string record = home_ / "wl-copy.args";
  const std::string path =
      with_fake_wl_copy("printf '%s|' \"$@\" >'" + record + "'\nexec /usr/bin/wl-copy \"$@\"\n");
  pick({}, "Return", false, {{"PATH", path}});
  EXPECT_EQ(clipboard_after_copy("alpha"), "alpha");
  std::ifstream args(record);
  const std::string seen{std::istreambuf_iterator<char>(args), {}};
  EXPECT_EQ(seen, "|") << "no arguments";
}

// Entries recorded with more than one format are given back with all of them, byte for
// byte, under every name and a text's X11 aliases, by Return as by a paste.
TEST_F(PasteWindowTest, EveryFormatComesBackByteExact) {
  const std::string html = "<b>bold</b> words";
  const std::string uris = "file:///home/u/report.pdf\r\nfile:///home/u/a%20b.png\r\n";
  const std::string gnome = "copy\nfile:///home/u/report.pdf\nfile:///home/u/a%20b.png";
  seed({text_row(0, "bold words"),
        {testing_picker::kNow - 10, "text/uri-list", testing_picker::sql_text(uris)}});
  add_formats(1,
              {{{"text/plain;charset=utf-8", "text/plain"}, std::nullopt}, {{"text/html"}, html}});
  add_formats(2, {{{"text/uri-list"}, std::nullopt}, {{"x-special/gnome-copied-files"}, gnome}});
  start_target();
  const struct {
    std::string key;
    std::vector<std::pair<std::string, std::string>> types;
  } cases[] = {
      {"Return",
       {{"text/html", html},
        {"text/plain", "bold words"},
        {"text/plain;charset=utf-8", "bold words"},
        {"UTF8_STRING", "bold words"}}},
      {"Down", {{"text/uri-list", uris}, {"x-special/gnome-copied-files", gnome}}},
  };
  for (const auto& c : cases) {
    auto picker = launch();
    ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
    if (c.key == "Down") compositor_.press("Down");
    compositor_.press("Return");
    const auto result = picker->wait(std::chrono::seconds(15));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
    for (const auto& [type, bytes] : c.types) {
      EXPECT_EQ(clipboard_after_copy(bytes, type), bytes) << type;
    }
  }
}

}  // namespace
}  // namespace teskpick
