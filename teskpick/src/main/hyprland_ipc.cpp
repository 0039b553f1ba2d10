#include "hyprland_ipc.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "unique_fd.hpp"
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

// An empty owner when the path cannot be a socket address or nothing accepts there.
UniqueFd connect_to(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path || path.contains('\0')) return {};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return {};
  // The time-outs go on before connecting: a compositor that has stopped accepting lets
  // its backlog fill up, and connecting to a full backlog waits as long as the send
  // time-out allows, which without one is forever.
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (::setsockopt(socket.get(), SOL_SOCKET, option, &kTimeout, sizeof kTimeout) != 0) return {};
  }
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  return socket;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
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
  const UniqueFd socket = connect_to(*path);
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
