// Which chord pastes: the user's list, then the desktop entries of the window's
// application, found by file name or by StartupWMClass.
#include "paste_chord_choice.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_entry_file.hpp"
#include "fifo.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

TEST(PasteKeysOverride, AnApplicationIdAndOneOfTwoChords) {
  const struct {
    std::string text;
    std::optional<PasteKeysOverride> want;
  } cases[] = {
      {"foot=ctrl+shift+v", PasteKeysOverride{"foot", PasteKeys::CtrlShiftV}},
      {"foot=ctrl+v", PasteKeysOverride{"foot", PasteKeys::CtrlV}},
      {"org.wezfurlong.wezterm=CTRL+SHIFT+V",
       PasteKeysOverride{"org.wezfurlong.wezterm", PasteKeys::CtrlShiftV}},
      {"emacs=shift+ctrl+v", PasteKeysOverride{"emacs", PasteKeys::CtrlShiftV}},
      {"Alacritty=v+ctrl", PasteKeysOverride{"Alacritty", PasteKeys::CtrlV}},
      // The id is everything up to the last "=".
      {"odd=id=ctrl+v", PasteKeysOverride{"odd=id", PasteKeys::CtrlV}},
      {"foot", std::nullopt},
      {"=ctrl+v", std::nullopt},
      {"foot=", std::nullopt},
      {"foot=v", std::nullopt},
      {"foot=ctrl", std::nullopt},
      {"foot=shift+v", std::nullopt},
      {"foot=ctrl+c", std::nullopt},
      {"foot=ctrl+ctrl+v", std::nullopt},
      {"foot=ctrl+v+", std::nullopt},
      {"foot=ctrl + v", std::nullopt},
      {"foot=alt+ctrl+v", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_paste_keys_override(c.text);
    EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.want) << c.text;
  }
  EXPECT_EQ(parse_paste_keys_override("foot").error(),
            "\"foot\" is not APP_ID=ctrl+v or APP_ID=ctrl+shift+v");
  EXPECT_EQ(parse_paste_keys_override("foot=alt+v").error(),
            "\"alt+v\" are not keys to paste with: ctrl+v or ctrl+shift+v");
}

TEST(ApplicationDirs, TheUsersFolderFirstThenTheSystemsAbsoluteOnes) {
  using Dirs = std::vector<fs::path>;
  EXPECT_EQ(application_dirs("/d/home", "/a:/b/", "/h"),
            (Dirs{"/d/home/applications", "/a/applications", "/b/applications"}));
  EXPECT_EQ(application_dirs(nullptr, nullptr, "/h"),
            (Dirs{"/h/.local/share/applications", "/usr/local/share/applications",
                  "/usr/share/applications"}));
  EXPECT_EQ(application_dirs("relative", "", "/h"),
            (Dirs{"/h/.local/share/applications", "/usr/local/share/applications",
                  "/usr/share/applications"}));
  EXPECT_EQ(application_dirs("", "rel:/a::", nullptr), (Dirs{"/a/applications"}));
}

class DesktopEntries : public testing::Test {
 protected:
  void entry(const std::string& folder, const std::string& name, const std::string& body) const {
    fs::create_directories(dir_.path() / folder);
    std::ofstream(dir_.path() / folder / name) << "[Desktop Entry]\nType=Application\n" << body;
  }
  std::vector<fs::path> dirs() const { return {dir_.path() / "user", dir_.path() / "system"}; }
  // An entry that starts as `body` says and goes on, as a hole that costs no disk, to a
  // gigabyte: reading it whole takes seconds and a gigabyte of memory.
  void huge_entry(const std::string& folder, const std::string& name,
                  const std::string& body) const {
    entry(folder, name, body);
    const int fd = ::open((dir_.path() / folder / name).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }

  testing_support::TempDir dir_;
};

TEST_F(DesktopEntries, TerminalsByFileNameOrWindowClass) {
  entry("system", "foot.desktop", "Name=Foot\nCategories=System;TerminalEmulator;\n");
  entry("system", "org.gnome.gedit.desktop", "Name=Text Editor\nCategories=GTK;TextEditor;\n");
  entry("system", "alacritty.desktop",
        "Name=Alacritty\nStartupWMClass=Alacritty\nCategories=System;TerminalEmulator\n");
  entry("system", "konsole-ish.desktop",
        "Name=Console\nStartupWMClass=org.kde.konsole\nCategories=Qt;TerminalEmulator;\n");
  entry("system", "no-categories.desktop", "Name=Plain\n");
  entry("system", "mention.desktop", "Name=Mention\nCategories=Utility;TerminalEmulators;\n");
  // The user's own entry for an id hides the system's.
  entry("system", "kitty.desktop", "Name=kitty\nCategories=System;TerminalEmulator;\n");
  entry("user", "kitty.desktop", "Name=kitty\nCategories=Utility;\n");
  entry("user", "broken.desktop", "this is no key file [\n");
  const struct {
    std::string app_id;
    bool terminal;
  } cases[] = {
      {"foot", true},
      {"org.gnome.gedit", false},
      {"Alacritty", true},        // no Alacritty.desktop, but its window class
      {"alacritty", true},        // its file name
      {"org.kde.konsole", true},  // by window class alone
      {"ORG.KDE.KONSOLE", true},
      {"no-categories", false},
      {"mention", false},
      {"kitty", false},
      {"broken", false},
      {"unknown", false},
      {"", false},
      {"../system/foot", false},
      {"system/foot", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_terminal_emulator(c.app_id, dirs()), c.terminal) << c.app_id;
}

TEST_F(DesktopEntries, TheUsersListGoesFirstAndTheLastItemForAnIdWins) {
  entry("system", "foot.desktop", "Categories=TerminalEmulator;\n");
  const std::vector<PasteKeysOverride> overrides{
      {"emacs", PasteKeys::CtrlShiftV},
      {"foot", PasteKeys::CtrlShiftV},
      {"foot", PasteKeys::CtrlV},
  };
  EXPECT_EQ(choose_paste_keys("foot", {}, dirs()), PasteKeys::CtrlShiftV);
  EXPECT_EQ(choose_paste_keys("foot", overrides, dirs()), PasteKeys::CtrlV);
  EXPECT_EQ(choose_paste_keys("emacs", overrides, dirs()), PasteKeys::CtrlShiftV);
  EXPECT_EQ(choose_paste_keys("firefox", overrides, dirs()), PasteKeys::CtrlV);
  EXPECT_EQ(choose_paste_keys(std::nullopt, overrides, dirs()), PasteKeys::CtrlV);
  EXPECT_EQ(choose_paste_keys("Emacs", overrides, dirs()), PasteKeys::CtrlV) << "ids are exact";
}

// The bytes this process has read so far, by every read call; none where the system does
// not count them.
std::optional<long long> bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

TEST(DesktopEntryGroupEnd, TheHeaderOfTheNextGroupOnceTheMainGroupBegan) {
  const struct {
    std::string text;
    std::optional<std::size_t> end;
  } cases[] = {
      {"[Desktop Entry]\nName=A\n[Desktop Action new]\nName=B\n", 23},
      {"# comment\n[Desktop Entry]\nName=A\n  [Other]\n", 33},
      {"[Desktop Entry]\r\nName=A\r\n[Other]\r\n", 25},
      {"[Desktop Action new]\nName=B\n[Desktop Entry]\nName=A\n[Other]\n", 51},
      {"[Desktop Entry]\nName=[A]\nExec=a [b]\n", std::nullopt},  // no header, only values
      {"[Desktop Entry]\nName=A\n", std::nullopt},
      {"[Desktop Entry]\nName=A\n[", 23},  // a header begun is enough
      {"[Desktop Entry]", std::nullopt},
      {"Name=A\n[Other]\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_entry_group_end(c.text), c.end) << c.text;
}

TEST_F(DesktopEntries, AFileIsReadUpToItsBoundAndNoFurther) {
  const fs::path path = dir_.path() / "entry.desktop";
  const std::string text = "[Desktop Entry]\nName=A\n[Desktop Action x]\nName=B\n";
  std::ofstream(path) << text;
  EXPECT_EQ(read_desktop_entry(path, text.size()), text) << "a file of the bound itself";
  EXPECT_EQ(read_desktop_entry(path, text.size() - 1), std::nullopt);
  EXPECT_EQ(read_desktop_entry_group(path, text.size()), "[Desktop Entry]\nName=A\n");
  EXPECT_EQ(read_desktop_entry_group(path, text.size() - 1), std::nullopt);
  EXPECT_EQ(read_desktop_entry(dir_.path() / "missing.desktop"), std::nullopt);
  EXPECT_EQ(read_desktop_entry(dir_.path()), std::nullopt) << "a folder";
}

// A gigabyte where an entry should be is no entry, and is passed over without being
// read: the choice comes from the other entries, by file name and by window class alike.
TEST_F(DesktopEntries, AnEntryBeyondTheBoundIsPassedOverUnread) {
  huge_entry("user", "big.desktop", "Categories=Utility;\n");
  entry("system", "big.desktop", "Categories=TerminalEmulator;\n");
  huge_entry("user", "aa-roomy.desktop", "StartupWMClass=Roomy\nCategories=Utility;\n");
  entry("system", "roomy-term.desktop", "StartupWMClass=Roomy\nCategories=TerminalEmulator;\n");
  entry("system", "gedit.desktop", "Categories=TextEditor;\n");

  const auto before = bytes_read();
  EXPECT_TRUE(is_terminal_emulator("big", dirs())) << "the system's entry, not the user's";
  EXPECT_TRUE(is_terminal_emulator("Roomy", dirs())) << "the next entry of the window class";
  EXPECT_FALSE(is_terminal_emulator("gedit", dirs()));
  EXPECT_EQ(choose_paste_keys("big", {}, dirs()), PasteKeys::CtrlShiftV);
  const auto after = bytes_read();
  if (before && after) {
    EXPECT_LT(*after - *before, 1 << 20) << "the gigabyte was read";
  }
}

// Looking for a window class goes through every entry of every folder: each is read only
// as far as its [Desktop Entry] group, not through its actions, however long they are.
TEST_F(DesktopEntries, TheSearchByWindowClassReadsOnlyTheMainGroups) {
  const std::string actions = "[Desktop Action more]\nName=" + std::string(40000, 'x') + "\n";
  for (int i = 0; i < 20; ++i) {
    entry("system", "app" + std::to_string(i) + ".desktop",
          "StartupWMClass=App" + std::to_string(i) + "\nCategories=Utility;\n" + actions);
  }
  entry("system", "zz-term.desktop",
        "StartupWMClass=LastOne\nCategories=TerminalEmulator;\n" + actions);

  const auto before = bytes_read();
  EXPECT_TRUE(is_terminal_emulator("LastOne", dirs()));
  EXPECT_FALSE(is_terminal_emulator("App7", dirs())) << "found by its window class";
  EXPECT_FALSE(is_terminal_emulator("unknown", dirs()));
  const auto after = bytes_read();
  if (before && after) {
    EXPECT_LT(*after - *before, 3 * 21 * 8192) << "at most a few KiB of each entry each time";
  }
}

// A FIFO or a device named like an entry holds nothing up: it is no entry, and the
// choice comes from the others.
TEST_F(DesktopEntries, AFifoOrADeviceNamedLikeAnEntryDoesNotBlock) {
  fs::create_directories(dir_.path() / "user");
  const std::string fifo = dir_.path() / "user/foot.desktop";
  const std::string class_fifo = dir_.path() / "user/aa.desktop";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  ASSERT_TRUE(testing_support::make_fifo(class_fifo));
  fs::create_symlink("/dev/zero", dir_.path() / "user/zero.desktop");
  entry("system", "foot.desktop", "Categories=TerminalEmulator;\n");
  entry("system", "zero.desktop", "Categories=TerminalEmulator;\n");
  entry("system", "term.desktop", "StartupWMClass=Term\nCategories=TerminalEmulator;\n");

  bool foot = false;
  bool zero = false;
  bool term = false;
  EXPECT_TRUE(testing_support::returns_within(std::chrono::seconds(10), {fifo, class_fifo}, [&] {
    foot = is_terminal_emulator("foot", dirs());
    zero = is_terminal_emulator("zero", dirs());
    term = is_terminal_emulator("Term", dirs());
  }));
  EXPECT_TRUE(foot);
  EXPECT_TRUE(zero);
  EXPECT_TRUE(term);
}

}  // namespace
}  // namespace teskpick
