#include "resident_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace teskpick {
namespace {

constexpr int kActivatedFd = 3;  // SD_LISTEN_FDS_START

std::string os_text(int error) { return std::generic_category().message(error); }

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool is_listening_unix_stream(int fd) {
  int listening = 0;
  int type = 0;
  sockaddr_storage address{};
  socklen_t size = sizeof listening;
  socklen_t type_size = sizeof type;
  socklen_t address_size = sizeof address;
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
         ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_STREAM &&
         ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
         address.ss_family == AF_UNIX;
}

// One resident per display: the lock is held for the resident's whole run.
std::expected<UniqueFd, std::string> take_display_lock(const std::string& path) {
  UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected("cannot open " + path + ": " + os_text(errno));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return std::unexpected("a resident picker already runs for this display (" + path + ")");
    }
    return std::unexpected("cannot lock " + path + ": " + os_text(errno));
  }
  return lock;
}

// What lies at the socket's path once the lock is ours: nothing, or a socket of this
// user that nobody serves any more (no other resident can, without the lock), which
// goes. Anything else stays, and the resident does not start.
std::expected<void, std::string> clear_stale_socket(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected("cannot look at " + path + ": " + os_text(errno));
  }
  if (!S_ISSOCK(info.st_mode)) return std::unexpected(path + " is in the way: it is no socket");
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(path + " belongs to another user");
  }
  if (::unlink(path.c_str()) != 0) {
    return std::unexpected("cannot remove the stale " + path + ": " + os_text(errno));
  }
  return {};
}

// Bound with every permission bit but the owner's read and write masked, so the socket
// is never reachable by others, not even between the bind and a chmod.
std::expected<UniqueFd, std::string> bind_private(const std::string& path) {
  const auto address = socket_address(path);
  if (!address) return std::unexpected(path + " is too long for a socket");
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected("cannot make a socket: " + os_text(errno));
  const mode_t umask_before = ::umask(0177);
  const int bound =
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  const int bind_error = errno;
  ::umask(umask_before);
  if (bound != 0) return std::unexpected("cannot bind " + path + ": " + os_text(bind_error));
  if (::listen(socket.get(), 16) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return std::unexpected("cannot listen on " + path + ": " + os_text(error));
  }
  return socket;
}

}  // namespace

ListeningSocket::ListeningSocket(UniqueFd socket, std::string bound_path, UniqueFd lock)
    : socket_(std::move(socket)), bound_path_(std::move(bound_path)), lock_(std::move(lock)) {}

ListeningSocket::~ListeningSocket() {
  if (socket_ && !bound_path_.empty()) ::unlink(bound_path_.c_str());
}

std::expected<std::optional<ListeningSocket>, std::string> activated_socket(
    const char* listen_pid, const char* listen_fds) {
  if (listen_pid == nullptr || listen_fds == nullptr) return std::nullopt;
  if (std::string_view(listen_pid) != std::to_string(::getpid())) return std::nullopt;
  if (std::string_view(listen_fds) != "1") {
    return std::unexpected(std::string("expected one socket from socket activation, LISTEN_FDS=") +
                           listen_fds);
  }
  if (!is_listening_unix_stream(kActivatedFd)) {
    return std::unexpected("descriptor 3 from socket activation is no listening Unix socket");
  }
  const int flags = ::fcntl(kActivatedFd, F_GETFL);
  if (flags < 0 || ::fcntl(kActivatedFd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::fcntl(kActivatedFd, F_SETFD, FD_CLOEXEC) != 0) {
    return std::unexpected("cannot set up descriptor 3: " + os_text(errno));
  }
  return std::optional<ListeningSocket>(ListeningSocket(UniqueFd(kActivatedFd), {}, {}));
}

std::expected<ListeningSocket, std::string> bind_display_socket(const char* xdg_runtime_dir,
                                                                const char* wayland_display) {
  const auto path = display_socket_path(xdg_runtime_dir, wayland_display);
  const auto lock_path = display_lock_path(xdg_runtime_dir, wayland_display);
  if (!path || !lock_path) {
    return std::unexpected(
        "a resident picker needs XDG_RUNTIME_DIR, the user's runtime directory, as an "
        "absolute path");
  }
  auto lock = take_display_lock(*lock_path);
  if (!lock) return std::unexpected(lock.error());
  if (auto cleared = clear_stale_socket(*path); !cleared) return std::unexpected(cleared.error());
  auto socket = bind_private(*path);
  if (!socket) return std::unexpected(socket.error());
  return ListeningSocket(std::move(*socket), *path, std::move(*lock));
}

std::optional<PeerConnection> accept_peer(int listening) {
  UniqueFd socket(::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!socket) return std::nullopt;
  return PeerConnection{std::move(socket), {}};
}

PeerVerdict read_request(PeerConnection& peer, ResidentRequest& request) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(peer.socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return PeerVerdict::Gone;
  }
  if (credentials.uid != ::geteuid()) return PeerVerdict::Foreign;
  char buffer[kMaxRequestBytes + 1];
  bool ended = false;  // the peer has sent all it will
  for (;;) {
    const ssize_t got = ::recv(peer.socket.get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got < 0) return PeerVerdict::Gone;
    if (got == 0) {
      ended = true;
      break;
    }
    peer.received.append(buffer, static_cast<std::size_t>(got));
    if (peer.received.size() > kMaxRequestBytes) return PeerVerdict::Malformed;
  }
  if (peer.received.empty() && ended) return PeerVerdict::Gone;
  if (!peer.received.ends_with('\n')) {
    if (ended || peer.received.find('\n') != std::string::npos) return PeerVerdict::Malformed;
    return PeerVerdict::Pending;
  }
  const auto parsed = parse_request(peer.received);
  if (!parsed) return PeerVerdict::Malformed;
  request = *parsed;
  // The answer only says the request was taken; a peer that has gone already loses it.
  (void)::send(peer.socket.get(), kResidentReply.data(), kResidentReply.size(), MSG_NOSIGNAL);
  return PeerVerdict::Request;
}

std::vector<SettledPeer> answer_waiting_peers(int listening, std::chrono::milliseconds wait) {
  std::vector<SettledPeer> settled;
  while (auto peer = accept_peer(listening)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    SettledPeer outcome;
    for (;;) {
      outcome.verdict = read_request(*peer, outcome.request);
      if (outcome.verdict != PeerVerdict::Pending) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd watched{peer->socket.get(), POLLIN, 0};
      if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) {
        outcome.verdict = PeerVerdict::Gone;
        break;
      }
    }
    settled.push_back(outcome);
  }
  return settled;
}

}  // namespace teskpick
