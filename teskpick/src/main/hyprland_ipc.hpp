// Questions to the Hyprland compositor over its request socket, one short connection
// each, the whole exchange bounded by one deadline and the answer by a cap. The picker's
// questions give none on any failure and the caller falls back to a centred panel or a
// default monitor; only a socket served by another user is refused with a line.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hyprland_reply.hpp"
#include "unix_socket.hpp"

namespace teskpick {

// The runtime directory the environment names (`from_environment`), or without one the
// one systemd-logind makes for `uid`: /run/user/UID.
std::string runtime_directory(const std::optional<std::string>& from_environment, uid_t uid);

// $XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock, joined as text. None
// outside Hyprland (signature unset or not UTF-8); a runtime directory that is unset or
// not UTF-8 is taken to be this user's /run/user/UID.
std::optional<std::string> hyprland_socket_path();

// Sends exactly the bytes of `request`, ends the request by shutting down the writing
// side, and returns everything the compositor writes back until it closes, all by
// `deadline` and in at most kMaxCompositorAnswer bytes. Outside Hyprland: Unreachable.
std::expected<std::string, SocketFailure> hyprland_request(std::string_view request,
                                                           Deadline deadline);

// The reply to `request` as one JSON value, the exchange taking at most
// kCompositorPatience.
std::optional<nlohmann::json> hyprland_json(std::string_view request);

// "j/activewindow", unless that window is fullscreen or has no class.
std::optional<ActiveWindow> active_window();

// The "j/activewindow" reply itself, for a caller that reads more of it than
// active_window() does. A socket served by another user is refused with a line on
// standard error: the first question of every showing, so the line comes once a showing.
std::optional<nlohmann::json> active_window_reply();

// "j/monitors": the focused monitor, or the first one when none claims the focus.
std::optional<Monitor> focused_monitor();

}  // namespace teskpick
