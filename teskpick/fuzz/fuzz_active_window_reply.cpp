// Hyprland's answer to "j/activewindow", read as the picker reads it to place its panel.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.hpp"
#include "hyprland_reply.hpp"
#include "panel_placement.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::PanelAlign;
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto value = teskpick::parse_reply(bytes);
  if (!value) return 0;
  // JSON text is UTF-8, and nothing but JSON is accepted.
  FUZZ_CHECK(tesk::is_valid_utf8(bytes));

  const auto record = teskpick::read_active_window(*value);
  const auto window = teskpick::active_window_from_json(*value);
  if (window) {
    FUZZ_CHECK(record == window);
    FUZZ_CHECK(!window->fullscreen && !window->class_name.empty());
    FUZZ_CHECK(tesk::is_valid_utf8(window->class_name));
  } else {
    FUZZ_CHECK(!record || record->fullscreen || record->class_name.empty());
  }

  // The same value written out by the parser reads back the same.
  const auto again = teskpick::parse_reply(value->dump());
  FUZZ_CHECK(again && teskpick::active_window_from_json(*again) == window);

  // The panel lands inside the default monitor, 8 pixels from its edges.
  const auto placement = teskpick::place_panel(window, std::nullopt);
  if (!window) {
    FUZZ_CHECK(placement == teskpick::PanelPlacement{});
  } else {
    FUZZ_CHECK(placement.align == PanelAlign::Start);
    FUZZ_CHECK(placement.margin_start >= 8 && placement.margin_start <= 1920 - 520 - 8);
    FUZZ_CHECK(placement.margin_top >= 8 && placement.margin_top <= 1080 - 580 - 8);
  }
  return 0;
}
