#include "panel_placement.hpp"

#include <algorithm>

namespace teskpick {
namespace {

// The panel is 520 pixels wide; its height is left to its contents, so placement
// assumes 580.
constexpr std::int64_t kPanelWidth = 520;
constexpr std::int64_t kPanelHeight = 580;
constexpr std::int64_t kGap = 8;

}  // namespace

PanelPlacement place_panel(const std::optional<ActiveWindow>& window,
                           const std::optional<Monitor>& monitor) {
  if (!window) return {};
  const Monitor area = monitor.value_or(Monitor{.name = {}, .width = 1920, .height = 1080});

  // The geometry comes from another process; 64-bit sums cannot overflow whatever it says.
  const std::int64_t mx = area.x;
  const std::int64_t my = area.y;
  const std::int64_t right = mx + area.width;
  const std::int64_t bottom = my + area.height;
  const std::int64_t ax = window->at.first;
  const std::int64_t ay = window->at.second;

  // Each edge is pulled back inside the monitor, then pushed off its near side; on a
  // monitor too small for the panel the near side wins.
  const std::int64_t left = std::max(std::min(ax, right - (kPanelWidth + kGap)), mx + kGap);

  const std::int64_t below = ay + window->size.second + kGap;
  const std::int64_t above = ay - (kPanelHeight + kGap);
  const std::int64_t room_below = bottom - below;
  const std::int64_t room_above = ay - my - kGap;
  const std::int64_t wanted =
      room_below >= kPanelHeight || room_below >= room_above ? below : above;
  const std::int64_t top = std::max(std::min(wanted, bottom - (kPanelHeight + kGap)), my + kGap);

  // Both lie between 8 and the monitor's own extent, so they fit again.
  return {.align = PanelAlign::Start,
          .margin_top = static_cast<std::int32_t>(top - my),
          .margin_start = static_cast<std::int32_t>(left - mx)};
}

}  // namespace teskpick
