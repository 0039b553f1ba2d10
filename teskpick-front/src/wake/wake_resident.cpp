#include "wake_resident.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unique_fd.hpp"

namespace teskpick {
namespace {

using Clock = std::chrono::steady_clock;

// Another user's socket in our runtime directory is nobody we should talk to, and a
// plain file there is not a resident at all.
bool is_own_socket(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}

// Waits for `events` until `deadline`; whether they came.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left));
    if (ready > 0) return (watched.revents & events) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The time left until `deadline` as a socket time-out, which is never zero: zero would
// mean none at all.
timeval time_out_until(Clock::time_point deadline) {
  const auto left = std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
  return {static_cast<time_t>(left / 1'000'000), static_cast<suseconds_t>(left % 1'000'000)};
}

// A blocking connect with the time left as its send time-out: a listener whose backlog
// is full takes the connection once it has room (a resident busy for a moment), and a
// full one at the deadline fails with EAGAIN. A non-blocking connect to a Unix socket
// would not wait: it fails with EAGAIN at once. A socket that nobody listens on any
// more (a stale one) refuses at once.
UniqueFd connect_to(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return {};
  for (;;) {
    if (Clock::now() >= deadline) return {};
    const timeval time_out = time_out_until(deadline);
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &time_out, sizeof time_out) != 0) {
      return {};
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      break;
    }
    if (errno != EINTR) return {};
  }
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  return socket;
}

bool peer_is_this_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

bool send_line(int socket, const std::string& line) {
  return ::send(socket, line.data(), line.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(line.size());
}

// Appends what the resident has sent so far; false once it has closed the connection
// (or the connection failed), true while more may come.
bool receive_available(int socket, std::string& reply) {
  char buffer[kMaxReplyBytes + 1];
  for (;;) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      reply.append(buffer, static_cast<std::size_t>(got));
      if (reply.size() > kMaxReplyBytes) return false;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Whether the resident took the request: its answer, a line, read until it is whole,
// the resident closes, or time runs out. When time runs out the receiving side is shut
// before a last look, so that a resident's answer is either here already, and the
// request counts as taken, or refused to the resident, which then drops the request
// (answer_request in resident_socket.hpp): the request is served once, by the resident
// or by the picker that starts in its place, never by both.
bool answered(int socket, Clock::time_point deadline) {
  std::string reply;
  bool open = true;
  while (open && !reply.ends_with('\n')) {
    if (!wait_for(socket, POLLIN, deadline)) {
      ::shutdown(socket, SHUT_RD);
      open = false;
    }
    if (!receive_available(socket, reply)) open = false;
  }
  return reply == kResidentReply;
}

bool try_socket(const std::string& path, const WakeRequest& request, const WakeLimits& limits) {
  if (!is_own_socket(path)) return false;
  const auto deadline = Clock::now() + limits.reply;
  const UniqueFd socket = connect_to(path, deadline);
  return socket && peer_is_this_user(socket.get()) &&
         send_line(socket.get(), request_line(request)) && answered(socket.get(), deadline);
}

}  // namespace

bool wake_resident(const std::vector<std::string>& sockets, const WakeRequest& request,
                   const WakeLimits& limits) {
  for (const auto& path : sockets) {
    if (try_socket(path, request, limits)) return true;
  }
  return false;
}

}  // namespace teskpick
