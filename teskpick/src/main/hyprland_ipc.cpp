#include "hyprland_ipc.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>

#include "unique_fd.hpp"
#include "unix_socket.hpp"
#include "utf8.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

constexpr timeval kTimeout{.tv_sec = 2, .tv_usec = 0};

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !tesk::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> hyprland_socket_path() {
  const auto signature = environment_text("HYPRLAND_INSTANCE_SIGNATURE");
  if (!signature) return std::nullopt;
  const auto runtime = environment_text("XDG_RUNTIME_DIR").value_or("/run/user/1000");
  return runtime + "/hypr/" + *signature + "/.socket.sock";
}

std::optional<std::string> hyprland_request(std::string_view request) {
  const auto path = hyprland_socket_path();
  if (!path) return std::nullopt;
  const UniqueFd socket = connect_unix_socket(*path, kTimeout);
  if (!socket || !send_all(socket.get(), request)) return std::nullopt;
  // End of file tells the compositor that the request is complete.
  if (::shutdown(socket.get(), SHUT_WR) != 0) return std::nullopt;
  // A failed read, the receive time-out included, loses what came before it.
  auto reply = read_to_end(socket.get());
  if (!reply) return std::nullopt;
  return std::move(*reply);
}

std::optional<nlohmann::json> hyprland_json(std::string_view request) {
  return hyprland_request(request).and_then(parse_reply);
}

std::optional<ActiveWindow> active_window() {
  return active_window_reply().and_then(active_window_from_json);
}

std::optional<nlohmann::json> active_window_reply() { return hyprland_json("j/activewindow"); }

std::optional<Monitor> focused_monitor() {
  return hyprland_json("j/monitors").and_then(focused_monitor_from_json);
}

}  // namespace teskpick
