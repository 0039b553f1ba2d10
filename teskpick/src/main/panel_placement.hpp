// Where the panel box sits inside the overlay window, which spans the whole output: next
// to the active window when the compositor names one, centred otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "hyprland_reply.hpp"

namespace teskpick {

enum class PanelAlign { Center, Start };

// `align` holds for both axes. A centred box takes no margins; a box aligned to the start
// gets its top margin and then its start margin.
struct PanelPlacement {
  PanelAlign align = PanelAlign::Center;
  std::int32_t margin_top = 0;
  std::int32_t margin_start = 0;

  bool operator==(const PanelPlacement&) const = default;
};

// Below the active window, or above it when there is more room there and not enough
// below, kept 8 pixels inside the monitor (1920x1080 at the origin when unknown). The
// margins are measured from the monitor's top-left corner, which is where the overlay
// window begins on it.
PanelPlacement place_panel(const std::optional<ActiveWindow>& window,
                           const std::optional<Monitor>& monitor);

}  // namespace teskpick
