// Short exchanges with a compositor over its Unix socket. One deadline bounds the whole
// exchange (connecting, sending, every byte of the answer), an answer has a cap, and only
// a compositor that runs as this user is spoken to.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "deadline.hpp"
#include "unique_fd.hpp"

namespace teskpick {

// How long a compositor has for a whole exchange, the manual's "at most 2 seconds".
inline constexpr std::chrono::seconds kCompositorPatience{2};
// The most a compositor's answer may hold. Hyprland's list of clients and sway's tree
// are a few kilobytes a window: a session of a thousand windows stays well under it.
inline constexpr std::size_t kMaxCompositorAnswer = 4 * 1024 * 1024;

// The deadline of an exchange that starts now.
inline Deadline compositor_deadline() {
  return std::chrono::steady_clock::now() + kCompositorPatience;
}

// Why an exchange gave no answer.
enum class SocketFailure {
  Unreachable,  // no socket there, nothing accepting, or a path no socket address holds
  ForeignPeer,  // the program serving the socket runs as another user
  TimedOut,     // the deadline passed before the exchange was whole
  TooLong,      // the answer goes past its cap
  Broken,       // a read or write failed, or the peer closed before the end
};

// Whether a peer may be spoken to: only when its credentials could be read (`peer_uid`)
// and name the user this process runs as (`own_uid`). Root's compositor is no exception:
// a session's compositor runs as its user.
bool is_own_peer(std::optional<uid_t> peer_uid, uid_t own_uid);

// A stream socket connected to `path` by `deadline`, served by this user (SO_PEERCRED).
// A backlog that stays full waits until the deadline.
std::expected<UniqueFd, SocketFailure> connect_unix_socket(const std::string& path,
                                                           Deadline deadline);

// All of `bytes` sent by `deadline`, without SIGPIPE for a peer that has gone.
std::expected<void, SocketFailure> send_all(int fd, std::string_view bytes, Deadline deadline);

// Exactly `size` bytes, all received by `deadline`; Broken when the peer closes first.
std::expected<std::string, SocketFailure> receive_exactly(int fd, std::size_t size,
                                                          Deadline deadline);

// Everything the peer sends until it closes, received by `deadline`; TooLong as soon as
// it passes `cap` bytes, the rest left unread.
std::expected<std::string, SocketFailure> receive_to_end(int fd, std::size_t cap,
                                                         Deadline deadline);

}  // namespace teskpick
