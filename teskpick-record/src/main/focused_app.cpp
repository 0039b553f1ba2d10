#include "focused_app.hpp"

#include <cstdlib>
#include <optional>

#include "hyprland_ipc.hpp"
#include "sway_tree.hpp"
#include "unix_socket.hpp"

namespace teskpick {
namespace {

using Why = FocusUnknown::Why;

Why why_of(SocketFailure failure) {
  switch (failure) {
    case SocketFailure::Unreachable:
      return Why::Unreachable;
    case SocketFailure::ForeignPeer:
      return Why::ForeignPeer;
    case SocketFailure::TimedOut:
      return Why::TimedOut;
    case SocketFailure::TooLong:
      return Why::TooLong;
    case SocketFailure::Broken:
      break;
  }
  return Why::NoAnswer;
}

// GET_TREE's payload: the header is read first, so that a length past the cap is refused
// before any of it is.
std::expected<std::string, Why> sway_tree_payload(const std::string& socket_path,
                                                  Deadline deadline) {
  const auto socket = connect_unix_socket(socket_path, deadline);
  if (!socket) return std::unexpected(why_of(socket.error()));
  if (auto sent = send_all(socket->get(), sway_message(kSwayGetTree), deadline); !sent) {
    return std::unexpected(why_of(sent.error()));
  }
  const auto header_bytes = receive_exactly(socket->get(), kSwayHeaderBytes, deadline);
  if (!header_bytes) return std::unexpected(why_of(header_bytes.error()));
  const auto header = read_sway_header(*header_bytes);
  if (!header || header->type != kSwayGetTree) return std::unexpected(Why::NoAnswer);
  if (header->length > kMaxCompositorAnswer) return std::unexpected(Why::TooLong);
  auto payload = receive_exactly(socket->get(), header->length, deadline);
  if (!payload) return std::unexpected(why_of(payload.error()));
  return std::move(*payload);
}

std::expected<std::string, FocusUnknown> ask_sway(const std::string& socket_path,
                                                  Deadline deadline) {
  const auto unknown = [](Why why) { return std::unexpected(FocusUnknown{why, Compositor::Sway}); };
  const auto payload = sway_tree_payload(socket_path, deadline);
  if (!payload) return unknown(payload.error());
  const auto tree = nlohmann::json::parse(*payload, nullptr, false);
  if (tree.is_discarded()) return unknown(Why::NoAnswer);
  auto app = focused_app_in_tree(tree);
  if (!app) return unknown(Why::NoAnswer);
  return std::move(*app);
}

std::expected<std::string, FocusUnknown> ask_hyprland(Deadline deadline) {
  const auto unknown = [](Why why) {
    return std::unexpected(FocusUnknown{why, Compositor::Hyprland});
  };
  const auto answer = hyprland_request("j/activewindow", deadline);
  if (!answer) return unknown(why_of(answer.error()));
  const auto reply = parse_reply(*answer);
  if (!reply || !reply->is_object()) return unknown(Why::NoAnswer);
  // Nothing focused is "{}".
  const auto found = reply->find("class");
  if (found == reply->end()) return std::string();
  if (!found->is_string()) return unknown(Why::NoAnswer);
  return found->get<std::string>();
}

std::optional<std::string> sway_socket_path() {
  const char* path = std::getenv("SWAYSOCK");
  if (path == nullptr || path[0] == '\0') return std::nullopt;
  return std::string(path);
}

const char* name_of(Compositor compositor) {
  return compositor == Compositor::Sway ? "sway" : "Hyprland";
}

const char* variable_of(Compositor compositor) {
  return compositor == Compositor::Sway ? "SWAYSOCK" : "HYPRLAND_INSTANCE_SIGNATURE";
}

}  // namespace

std::string describe(const FocusUnknown& unknown) {
  const std::string name = name_of(unknown.compositor);
  std::string why;
  switch (unknown.why) {
    case Why::Unreachable:
      why = "nothing answers at " + name + "'s socket (" + variable_of(unknown.compositor) + ")";
      break;
    case Why::ForeignPeer:
      why = "refused " + name + "'s socket (" + variable_of(unknown.compositor) +
            "): another user's program serves it";
      break;
    case Why::TimedOut:
      why = name + " did not answer within " + std::to_string(kCompositorPatience.count()) +
            " seconds";
      break;
    case Why::TooLong:
      why = name + "'s answer is longer than " + std::to_string(kMaxCompositorAnswer >> 20) +
            " MiB, and was not read";
      break;
    case Why::NoCompositorIpc:
    case Why::NoAnswer:
      why = "the compositor did not say which application has the focus";
      break;
  }
  return "--ignore-app: " + why + "; this copy is recorded as usual";
}

std::expected<std::string, FocusUnknown> focused_app() {
  // One deadline for all the asking, however many compositors it takes.
  const Deadline deadline = compositor_deadline();
  const auto sway = sway_socket_path();
  if (hyprland_socket_path()) {
    auto app = ask_hyprland(deadline);
    // A signature left behind by an earlier Hyprland session names a socket that is gone
    // or that nothing accepts on; under sway, sway knows the focus. Any other failure is
    // Hyprland's own, and said as such.
    const bool hyprland_gone = !app && app.error().why == Why::Unreachable;
    if (!hyprland_gone || !sway) return app;
  }
  if (sway) return ask_sway(*sway, deadline);
  return std::unexpected(FocusUnknown{Why::NoCompositorIpc});
}

}  // namespace teskpick
