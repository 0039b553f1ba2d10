/*
 * Runs place_panel over a table of windows and monitors and compares each result with the
 * placement it must give. Small helpers build the inputs and the wanted value, and one loop walks
 * the table, so a new case is one more row. The wanted margins fit a panel 520 wide and 580 high
 * that keeps 8 pixels from the window and from the monitor's edges.
 */
#include "panel_placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace teskpick {
namespace {

// With these limits, sums such as position plus size, or window minus monitor origin, leave the
// range of int32_t.
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();

ActiveWindow window_at(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {.class_name = "kitty", .fullscreen = false, .at = {x, y}, .size = {width, height}};
}

Monitor monitor_at(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {.name = "DP-1", .x = x, .y = y, .width = width, .height = height, .focused = true};
}

PanelPlacement placed(std::int32_t top, std::int32_t start) {
  return {.align = PanelAlign::Start, .margin_top = top, .margin_start = start};
}

// Below wins if the panel fits there or the room is no less than above, and the result is then
// clamped. A window at y 390, 300 high, has 390 free on both sides of 1080: top 698 is pulled up
// to 1080 - 580 - 8 = 492.
TEST(PlacePanel, NextToTheActiveWindowInsideTheMonitor) {
  const auto full_hd = monitor_at(0, 0, 1920, 1080);
  // Tall enough to test the exact fit: 2000 - 1412 - 8 leaves 580 below, while 579 sends the panel
  // above, to 1000 - 580 - 8 = 412.
  const auto tall = monitor_at(0, 0, 1920, 2000);
  const struct {
    const char* what;
    std::optional<ActiveWindow> window;
    // Without a monitor, a window at x 3000 still gets start 1392, which is 1920 - 520 - 8.
    std::optional<Monitor> monitor;
    PanelPlacement want;
  } cases[] = {
      {"room below", window_at(100, 100, 800, 300), full_hd, placed(408, 100)},
      {"more room above", window_at(100, 600, 800, 300), full_hd, placed(12, 100)},
      {"right edge pulled in", window_at(1700, 100, 200, 200), full_hd, placed(308, 1392)},
      {"left edge pushed in", window_at(-50, 100, 800, 300), full_hd, placed(408, 8)},
      {"little room below", window_at(100, 700, 800, 300), full_hd, placed(112, 100)},
      {"above, pushed down", window_at(100, 400, 800, 300), full_hd, placed(8, 100)},
      {"equal room goes below", window_at(100, 390, 800, 300), full_hd, placed(492, 100)},
      {"580 below is enough", window_at(100, 1000, 800, 412), tall, placed(1412, 100)},
      {"579 below is not", window_at(100, 1000, 800, 413), tall, placed(412, 100)},
      {"bottom edge pulled up", window_at(100, 100, 800, 800), full_hd, placed(492, 100)},
      {"no monitor", window_at(100, 100, 800, 300), std::nullopt, placed(408, 100)},
      {"no monitor, far right", window_at(3000, 100, 800, 300), std::nullopt, placed(408, 1392)},
      {"no window", std::nullopt, full_hd, {}},
      {"nothing at all", std::nullopt, std::nullopt, {}},
      // Margins count from the monitor's corner, where the overlay window starts.
      {"monitor right of the origin", window_at(2000, 100, 600, 400),
       monitor_at(1920, 0, 2560, 1440), placed(508, 80)},
      {"monitor left of the origin", window_at(-2000, -300, 600, 400),
       monitor_at(-2560, -400, 2560, 1440), placed(508, 560)},
      {"monitor smaller than the panel", window_at(100, 100, 100, 100), monitor_at(0, 0, 500, 500),
       placed(8, 8)},
      {"extremes do not wrap", window_at(kMax, kMax, kMax, kMax), full_hd, placed(492, 1392)},
      {"extremes do not wrap, low", window_at(kMin, kMin, kMax, kMax), full_hd, placed(8, 8)},
      {"extreme monitor", window_at(0, 0, 10, 10), monitor_at(kMax, kMax, kMax, kMax),
       placed(8, 8)},
      {"huge monitor", window_at(kMax, kMax, 10, 10), monitor_at(kMin, kMin, kMax, kMax),
       placed(kMax - 588, kMax - 528)},
  };
  for (const auto& c : cases) {
    const auto got = place_panel(c.window, c.monitor);
    EXPECT_EQ(got, c.want) << c.what << ": got top " << got.margin_top << " start "
                           << got.margin_start;
  }
}

}  // namespace
}  // namespace teskpick
