#include "unix_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace teskpick {
namespace {

// The time left until `deadline` as a socket time-out; none once it has passed, since a
// time-out of zero would mean none at all.
std::optional<timeval> time_left(Deadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  if (left <= 0) return std::nullopt;
  return timeval{.tv_sec = static_cast<time_t>(left / 1'000'000),
                 .tv_usec = static_cast<suseconds_t>(left % 1'000'000)};
}

// Until `fd` is ready for `events`, or the deadline.
std::expected<void, SocketFailure> wait_until_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    const int count = ::poll(&ready, 1, poll_timeout(deadline));
    if (count > 0) return {};
    if (count == 0) return std::unexpected(SocketFailure::TimedOut);
    if (errno != EINTR) return std::unexpected(SocketFailure::Broken);
  }
}

std::expected<void, SocketFailure> connect_by(int socket, const sockaddr_un& address,
                                              Deadline deadline) {
  // A compositor that has stopped accepting lets its backlog fill up, and connecting to
  // a full backlog waits as long as the send time-out allows: what is left of the time.
  for (;;) {
    const auto left = time_left(deadline);
    if (!left) return std::unexpected(SocketFailure::TimedOut);
    if (::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &*left, sizeof *left) != 0) {
      return std::unexpected(SocketFailure::Broken);
    }
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return {};
    }
    if (errno == EINTR) continue;
    return std::unexpected(errno == EAGAIN ? SocketFailure::TimedOut : SocketFailure::Unreachable);
  }
}

std::optional<uid_t> peer_uid(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    return std::nullopt;
  }
  return peer.uid;
}

// Appends what the peer sends to `bytes` until they hold `limit` bytes (false) or the
// peer closes (true).
std::expected<bool, SocketFailure> receive_up_to(int fd, std::string& bytes, std::size_t limit,
                                                 Deadline deadline) {
  char buffer[65536];
  while (bytes.size() < limit) {
    const std::size_t room = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t got = ::recv(fd, buffer, room, MSG_DONTWAIT);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(SocketFailure::Broken);
    if (auto ready = wait_until_ready(fd, POLLIN, deadline); !ready) {
      return std::unexpected(ready.error());
    }
  }
  return false;
}

}  // namespace

bool is_own_peer(std::optional<uid_t> peer_uid, uid_t own_uid) {
  return peer_uid.has_value() && *peer_uid == own_uid;
}

std::expected<UniqueFd, SocketFailure> connect_unix_socket(const std::string& path,
                                                           Deadline deadline) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path || path.contains('\0')) {
    return std::unexpected(SocketFailure::Unreachable);
  }
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(SocketFailure::Broken);
  if (auto connected = connect_by(socket.get(), address, deadline); !connected) {
    return std::unexpected(connected.error());
  }
  // Checked before a byte is sent: a request says what the user is doing.
  if (!is_own_peer(peer_uid(socket.get()), ::geteuid())) {
    return std::unexpected(SocketFailure::ForeignPeer);
  }
  return socket;
}

std::expected<void, SocketFailure> send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return std::unexpected(SocketFailure::Broken);
    }
    if (auto ready = wait_until_ready(fd, POLLOUT, deadline); !ready) return ready;
  }
  return {};
}

std::expected<std::string, SocketFailure> receive_exactly(int fd, std::size_t size,
                                                          Deadline deadline) {
  std::string bytes;
  const auto closed = receive_up_to(fd, bytes, size, deadline);
  if (!closed) return std::unexpected(closed.error());
  if (*closed) return std::unexpected(SocketFailure::Broken);
  return bytes;
}

std::expected<std::string, SocketFailure> receive_to_end(int fd, std::size_t cap,
                                                         Deadline deadline) {
  std::string bytes;
  // One byte past the cap tells a long answer from one that fills it exactly.
  const auto closed = receive_up_to(fd, bytes, cap + 1, deadline);
  if (!closed) return std::unexpected(closed.error());
  if (!*closed) return std::unexpected(SocketFailure::TooLong);
  return bytes;
}

}  // namespace teskpick
