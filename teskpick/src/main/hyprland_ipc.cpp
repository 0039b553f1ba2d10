#include "hyprland_ipc.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "unique_fd.hpp"
#include "utf8.hpp"

namespace teskpick {
namespace {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !tesk::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string runtime_directory(const std::optional<std::string>& from_environment, uid_t uid) {
  return from_environment.value_or("/run/user/" + std::to_string(uid));
}

std::optional<std::string> hyprland_socket_path() {
  const auto signature = environment_text("HYPRLAND_INSTANCE_SIGNATURE");
  if (!signature) return std::nullopt;
  const auto runtime = runtime_directory(environment_text("XDG_RUNTIME_DIR"), ::getuid());
  return runtime + "/hypr/" + *signature + "/.socket.sock";
}

std::expected<std::string, SocketFailure> hyprland_request(std::string_view request,
                                                           Deadline deadline) {
  const auto path = hyprland_socket_path();
  if (!path) return std::unexpected(SocketFailure::Unreachable);
  const auto socket = connect_unix_socket(*path, deadline);
  if (!socket) return std::unexpected(socket.error());
  if (auto sent = send_all(socket->get(), request, deadline); !sent) {
    return std::unexpected(sent.error());
  }
  // End of file tells the compositor that the request is complete.
  if (::shutdown(socket->get(), SHUT_WR) != 0) return std::unexpected(SocketFailure::Broken);
  return receive_to_end(socket->get(), kMaxCompositorAnswer, deadline);
}

std::optional<nlohmann::json> hyprland_json(std::string_view request) {
  const auto reply = hyprland_request(request, compositor_deadline());
  return reply ? parse_reply(*reply) : std::nullopt;
}

std::optional<ActiveWindow> active_window() {
  return active_window_reply().and_then(active_window_from_json);
}

std::optional<nlohmann::json> active_window_reply() {
  const auto reply = hyprland_request("j/activewindow", compositor_deadline());
  if (!reply && reply.error() == SocketFailure::ForeignPeer) {
    std::fputs(
        "teskpick: refused Hyprland's socket (HYPRLAND_INSTANCE_SIGNATURE): another user's "
        "program serves it\n",
        stderr);
  }
  return reply ? parse_reply(*reply) : std::nullopt;
}

std::optional<Monitor> focused_monitor() {
  return hyprland_json("j/monitors").and_then(focused_monitor_from_json);
}

}  // namespace teskpick
