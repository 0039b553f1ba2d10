#include "focused_app.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "hyprland_ipc.hpp"
#include "sway_tree.hpp"
#include "unix_socket.hpp"

namespace teskpick {
namespace {

constexpr timeval kTimeout{.tv_sec = 2, .tv_usec = 0};

// Exactly `size` bytes, or none once a read fails, times out or meets the end.
std::optional<std::string> read_exactly(int fd, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::expected<std::string, FocusUnknown> ask_sway(const char* socket_path) {
  const UniqueFd socket = connect_unix_socket(socket_path, kTimeout);
  if (!socket || !send_all(socket.get(), sway_message(kSwayGetTree))) {
    return std::unexpected(FocusUnknown::NoAnswer);
  }
  const auto header_bytes = read_exactly(socket.get(), kSwayHeaderBytes);
  const auto header = header_bytes ? read_sway_header(*header_bytes) : std::nullopt;
  if (!header || header->type != kSwayGetTree) return std::unexpected(FocusUnknown::NoAnswer);
  const auto payload = read_exactly(socket.get(), header->length);
  if (!payload) return std::unexpected(FocusUnknown::NoAnswer);
  const auto tree = nlohmann::json::parse(*payload, nullptr, false);
  if (tree.is_discarded()) return std::unexpected(FocusUnknown::NoAnswer);
  auto app = focused_app_in_tree(tree);
  if (!app) return std::unexpected(FocusUnknown::NoAnswer);
  return std::move(*app);
}

std::expected<std::string, FocusUnknown> ask_hyprland() {
  const auto reply = hyprland_json("j/activewindow");
  if (!reply || !reply->is_object()) return std::unexpected(FocusUnknown::NoAnswer);
  // Nothing focused is "{}".
  const auto found = reply->find("class");
  if (found == reply->end()) return std::string();
  if (!found->is_string()) return std::unexpected(FocusUnknown::NoAnswer);
  return found->get<std::string>();
}

}  // namespace

std::expected<std::string, FocusUnknown> focused_app() {
  if (hyprland_socket_path()) return ask_hyprland();
  const char* sway = std::getenv("SWAYSOCK");
  if (sway != nullptr && sway[0] != '\0') return ask_sway(sway);
  return std::unexpected(FocusUnknown::NoCompositorIpc);
}

}  // namespace teskpick
