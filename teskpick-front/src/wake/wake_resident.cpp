#include "wake_resident.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

UniqueFd connect_to(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return {};
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return socket;
  }
  // A listener whose backlog is full takes the connection once it has room; one that
  // is gone (a stale socket) refuses at once.
  if (errno != EAGAIN && errno != EINPROGRESS) return {};
  if (!wait_for(socket.get(), POLLOUT, deadline)) return {};
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    return {};
  }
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

// The resident's answer, read until it is complete, the peer closes or time runs out.
bool answered(int socket, Clock::time_point deadline) {
  std::string reply;
  char buffer[8];
  while (reply.size() < kResidentReply.size()) {
    if (!wait_for(socket, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  return reply == kResidentReply;
}

bool try_socket(const std::string& path, ResidentRequest request, const WakeLimits& limits) {
  if (!is_own_socket(path)) return false;
  const auto deadline = Clock::now() + limits.reply;
  const UniqueFd socket = connect_to(path, deadline);
  return socket && peer_is_this_user(socket.get()) &&
         send_line(socket.get(), request_line(request)) && answered(socket.get(), deadline);
}

}  // namespace

bool wake_resident(const std::vector<std::string>& sockets, ResidentRequest request,
                   const WakeLimits& limits) {
  for (const auto& path : sockets) {
    if (try_socket(path, request, limits)) return true;
  }
  return false;
}

}  // namespace teskpick
