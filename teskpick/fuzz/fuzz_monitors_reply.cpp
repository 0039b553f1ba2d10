// Hyprland's answer to "j/monitors", read as the picker reads it to place its panel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.hpp"
#include "hyprland_reply.hpp"
#include "panel_placement.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::PanelAlign;
  const auto value = teskpick::parse_reply(fuzz_support::bytes_of(data, size));
  if (!value) return 0;
  const auto monitor = teskpick::focused_monitor_from_json(*value);
  if (!monitor) return 0;

  // Chosen from a non-empty array whose every element reads: the first focused one, or
  // the first of all.
  FUZZ_CHECK(value->is_array() && !value->empty());
  std::optional<teskpick::Monitor> first;
  std::optional<teskpick::Monitor> first_focused;
  for (const auto& element : *value) {
    const auto read = teskpick::read_monitor(element);
    FUZZ_CHECK(read.has_value());
    if (!first) first = read;
    if (!first_focused && read->focused) first_focused = read;
  }
  FUZZ_CHECK(monitor == (first_focused ? first_focused : first));
  FUZZ_CHECK(tesk::is_valid_utf8(monitor->name));

  const auto again = teskpick::parse_reply(value->dump());
  FUZZ_CHECK(again && teskpick::focused_monitor_from_json(*again) == monitor);

  // Whatever the monitor's geometry, the panel keeps 8 pixels from its top-left corner
  // and does not pass its far edges when the monitor has room for it.
  const teskpick::ActiveWindow window{"kitty", false, {100, 100}, {800, 300}};
  const auto placement = teskpick::place_panel(window, monitor);
  FUZZ_CHECK(placement.align == PanelAlign::Start);
  FUZZ_CHECK(placement.margin_start >= 8);
  FUZZ_CHECK(placement.margin_top >= 8);
  FUZZ_CHECK(placement.margin_start <= std::max<std::int64_t>(8, monitor->width - 528LL));
  FUZZ_CHECK(placement.margin_top <= std::max<std::int64_t>(8, monitor->height - 588LL));
  return 0;
}
