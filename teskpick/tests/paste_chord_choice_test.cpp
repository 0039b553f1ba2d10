// Which chord pastes: the user's list, then the desktop entries of the window's
// application, found by file name or by StartupWMClass.
#include "paste_chord_choice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace teskpick
