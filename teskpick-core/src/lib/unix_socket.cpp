#include "unix_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

namespace teskpick {

UniqueFd connect_unix_socket(const std::string& path, timeval timeout) {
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
    if (::setsockopt(socket.get(), SOL_SOCKET, option, &timeout, sizeof timeout) != 0) return {};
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

}  // namespace teskpick
