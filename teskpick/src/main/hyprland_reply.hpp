// Hyprland's answers to "j/activewindow" and "j/monitors", read into the few fields the
// picker places its panel by. Only text in, records out: the socket is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace teskpick {

// The reply's "class" member; `class` itself is a keyword.
struct ActiveWindow {
  std::string class_name;
  bool fullscreen = false;
  std::pair<std::int32_t, std::int32_t> at;    // x, y in layout coordinates
  std::pair<std::int32_t, std::int32_t> size;  // width, height

  bool operator==(const ActiveWindow&) const = default;
};

struct Monitor {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool focused = false;

  bool operator==(const Monitor&) const = default;
};

// Exactly one JSON value with nothing but JSON whitespace after it.
std::optional<nlohmann::json> parse_reply(std::string_view bytes);

// The record as the compositor states it, from an object or from an array holding the
// fields in declaration order. Members the picker does not read are ignored; a read
// member of the wrong shape or range rejects the whole value.
std::optional<ActiveWindow> read_active_window(const nlohmann::json& value);
std::optional<Monitor> read_monitor(const nlohmann::json& value);

// The active window worth placing the panel by: none for a fullscreen window or one
// without a class (Hyprland answers "{}" when nothing has the focus).
std::optional<ActiveWindow> active_window_from_json(const nlohmann::json& value);

// From the monitors array, every element of which must read as a Monitor: the first
// focused one, else the first one, else none.
std::optional<Monitor> focused_monitor_from_json(const nlohmann::json& value);

}  // namespace teskpick
