// Where the panel appears on screen, with a fake Hyprland answering the picker's two
// questions. The headless output is 1920x1080 at the origin; sway paints it black and the
// panel's translucent background comes out as a dark grey, so the panel is the box of
// everything that is not black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <format>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_hyprland.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;
using testing_support::Box;
using testing_support::Rgb;
using testing_support::ScreenImage;

constexpr int kPanelWidth = 520;
constexpr Rgb kBlack{0, 0, 0};

enum class Compositor {
  None,           // HYPRLAND_INSTANCE_SIGNATURE unset
  MissingSocket,  // a signature, but nothing listens at its socket
  Answering,      // the fake answers both requests with the replies below
};

struct PlacementCase {
  const char* name;
  Compositor compositor;
  std::string active_window_reply;
  std::string monitors_reply;
  // Where the panel's top-left corner must be; none: centred on the output.
  std::optional<std::pair<int, int>> top_left;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

std::string window_reply(int x, int y, int width, int height, const char* fullscreen = "0") {
  return std::format(R"({{"class": "kitty", "fullscreen": {}, "at": [{}, {}], "size": [{}, {}]}})",
                     fullscreen, x, y, width, height);
}

// The focused monitor comes second, after one that is not focused.
std::string monitors_reply(int x, int y, int width, int height) {
  return std::format(
      R"([{{"name": "DP-2", "x": 0, "y": 0, "width": 1280, "height": 720, "focused": false}},)"
      R"( {{"name": "HEADLESS-1", "x": {}, "y": {}, "width": {}, "height": {}, "focused": true}}])",
      x, y, width, height);
}

const std::string kFullHd = monitors_reply(0, 0, 1920, 1080);

class PanelPlacementOnScreen : public PickerTest,
                               public testing::WithParamInterface<PlacementCase> {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // Enough rows for the panel to reach its full height.
    std::vector<testing_picker::Row> rows;
    for (int i = 0; i < 30; ++i) {
      rows.push_back({.timestamp = 1'700'000'000 - i,
                      .mime_type = "text/plain",
                      .content_sql = "'entry " + std::to_string(i) + "'"});
    }
    seed(rows);
    // The fake compositor moves XDG_RUNTIME_DIR to a directory of its own; the Wayland
    // display keeps working when it is named by its full path.
    env_.set("WAYLAND_DISPLAY", compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY"));
  }

  // The box of everything that is not the black background, once the picker has drawn.
  std::optional<Box> panel_on_screen() {
    const std::string shot = home_ / "screen.png";
    std::optional<Box> box;
    testing_support::wait_until([&] {
      if (!compositor_.screenshot(shot).exited) return false;
      const auto image = ScreenImage::load(shot);
      if (image) box = image->bounds_of_content(kBlack);
      return box.has_value();
    });
    return box;
  }
};

TEST_P(PanelPlacementOnScreen, OpensWhereThePlacementRulesSay) {
  const PlacementCase& c = GetParam();
  std::optional<FakeHyprland> hyprland;
  if (c.compositor == Compositor::MissingSocket) {
    env_.set("HYPRLAND_INSTANCE_SIGNATURE", "nobody-listens");
  } else if (c.compositor == Compositor::Answering) {
    hyprland.emplace();
    hyprland->answer({c.active_window_reply, c.monitors_reply});
  }

  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  const auto box = panel_on_screen();
  ASSERT_TRUE(box.has_value()) << "nothing on screen";
  EXPECT_EQ(box->width, kPanelWidth) << "the box found is not the panel";

  if (c.top_left) {
    EXPECT_EQ(box->x, c.top_left->first);
    EXPECT_EQ(box->y, c.top_left->second);
  } else {
    EXPECT_EQ(box->x, (1920 - kPanelWidth) / 2);
    EXPECT_NEAR(box->y, (1080 - box->height) / 2, 1) << "height " << box->height;
  }

  if (hyprland) {
    // Both questions are asked, in this order, even when the first answer already
    // decides that the panel is centred.
    std::vector<std::string> requests;
    for (const auto& exchange : hyprland->exchanges()) requests.push_back(exchange.request);
    EXPECT_EQ(requests, (std::vector<std::string>{"j/activewindow", "j/monitors"}));
  }
  EXPECT_FALSE(("\n" + diagnostics(picker->err_so_far())).contains("\nteskpick: "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelPlacementOnScreen,
    testing::Values(
        PlacementCase{"Below", Compositor::Answering, window_reply(100, 100, 800, 300), kFullHd,
                      std::pair(100, 408)},
        PlacementCase{"Above", Compositor::Answering, window_reply(100, 600, 800, 300), kFullHd,
                      std::pair(100, 12)},
        PlacementCase{"PulledInFromTheRight", Compositor::Answering,
                      window_reply(1700, 100, 200, 200), kFullHd, std::pair(1392, 308)},
        PlacementCase{"PushedInAtTopAndLeft", Compositor::Answering,
                      window_reply(-50, 400, 800, 300), kFullHd, std::pair(8, 8)},
        // The overlay covers the focused monitor only, so the margins count from its
        // corner: a window 80 pixels into a monitor at x 1920 puts the panel 80 pixels in.
        PlacementCase{"OnAMonitorRightOfAnother", Compositor::Answering,
                      window_reply(2000, 100, 600, 400), monitors_reply(1920, 0, 2560, 1440),
                      std::pair(80, 508)},
        // Without a monitor a 1920x1080 one at the origin is assumed.
        PlacementCase{"MonitorsUnanswered", Compositor::Answering,
                      window_reply(1700, 700, 200, 300), "unknown request", std::pair(1392, 112)},
        PlacementCase{"FullscreenWindow", Compositor::Answering,
                      window_reply(100, 100, 800, 300, "true"), kFullHd, std::nullopt},
        PlacementCase{"NoHyprland", Compositor::None, "", "", std::nullopt},
        PlacementCase{"NoSocket", Compositor::MissingSocket, "", "", std::nullopt}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace teskpick
