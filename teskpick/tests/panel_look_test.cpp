// The panel as the user sees it: the palette's colours on a transparent overlay, and a
// new colour scheme taken up when the shared theme file next changes.
#include <filesystem>
#include <fstream>
#include <thread>

#include "picker_fixture.hpp"
#include "screen_image.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;
using testing_support::Rgb;
using testing_support::ScreenImage;

constexpr Rgb kAccent{0xea, 0xb6, 0x72};   // built-in accent: the active chip
constexpr Rgb kOverlay{0xd8, 0xd8, 0xd8};  // built-in overlay: the other chips
constexpr Rgb kSurface{0x1a, 0x1a, 0x1a};  // built-in surface: the search entry
constexpr Rgb kNewAccent{0x00, 0xc8, 0x50};

class PanelLookTest : public PickerTest {
 protected:
  ScreenImage capture(const std::string& name) {
    // Give the stylesheet reload a moment to reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string path = home_ / name;
    EXPECT_EQ(compositor_.screenshot(path).exit_code, 0);
    auto image = ScreenImage::load(path);
    EXPECT_TRUE(image.has_value());
    return image ? *image : ScreenImage();
  }
};

TEST_F(PanelLookTest, UsesThePaletteAndFollowsTheThemeFile) {
  seed({{1700000000, "text/plain", "'first entry'"}, {1600000000, "text/plain", "'second'"}});
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker));

  const ScreenImage built_in = capture("built-in.png");
  EXPECT_GT(built_in.count(kAccent), 300u) << "active chip";
  EXPECT_GT(built_in.count(kOverlay), 600u) << "the two other chips";
  EXPECT_GT(built_in.count(kSurface), 5000u) << "search entry";
  // Only the panel is drawn: the rest of the overlay lets sway's black background through.
  const auto panel = built_in.bounds_of_content(Rgb{0, 0, 0});
  ASSERT_TRUE(panel.has_value());
  EXPECT_EQ(panel->width, 520);

  // A new colour scheme alone changes nothing on screen...
  std::filesystem::create_directories(home_ / "cache/wal");
  std::ofstream(home_ / "cache/wal/colors.json")
      << R"({"colors": {"color1": "#ff0000", "color4": "#00c850"}})";
  EXPECT_EQ(capture("scheme-only.png").count(kNewAccent), 0u);

  // ...until the shared theme file changes: then the panel is rebuilt from it.
  const std::string theme_dir = compositor_.runtime_dir() + "/tesk";
  std::filesystem::create_directories(theme_dir);
  std::ofstream(theme_dir + "/theme.css") << "/* the family's theme */\n";
  const ScreenImage rethemed = capture("rethemed.png");
  EXPECT_GT(rethemed.count(kNewAccent), 300u);
  EXPECT_EQ(rethemed.count(kAccent), 0u);

  compositor_.press("Escape");
  EXPECT_EQ(picker->wait().exit_code, 0);
}

}  // namespace
}  // namespace teskpick
