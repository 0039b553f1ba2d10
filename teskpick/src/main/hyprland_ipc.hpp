// Questions to the Hyprland compositor over its request socket, one short connection
// each. Every failure gives none and prints nothing: the caller falls back to a centred
// panel or a default monitor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hyprland_reply.hpp"

namespace teskpick {

// $XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock, joined as text. None
// outside Hyprland (signature unset or not UTF-8); a runtime directory that is unset or
// not UTF-8 is taken to be "/run/user/1000".
std::optional<std::string> hyprland_socket_path();

// Sends exactly the bytes of `request`, ends the request by shutting down the writing
// side, and returns everything the compositor writes back until it closes. Each read
// and write waits at most 2 seconds.
std::optional<std::string> hyprland_request(std::string_view request);

// The reply to `request` as one JSON value.
std::optional<nlohmann::json> hyprland_json(std::string_view request);

// "j/activewindow", unless that window is fullscreen or has no class.
std::optional<ActiveWindow> active_window();

// The "j/activewindow" reply itself, for a caller that reads more of it than
// active_window() does.
std::optional<nlohmann::json> active_window_reply();

// "j/monitors": the focused monitor, or the first one when none claims the focus.
std::optional<Monitor> focused_monitor();

}  // namespace teskpick
