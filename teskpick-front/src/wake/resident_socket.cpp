#include "resident_socket.hpp"

#include <fcntl.h>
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

PeerVerdict read_request(PeerConnection& peer, WakeRequest& request) {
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
  auto parsed = parse_request(peer.received);
  if (!parsed) return PeerVerdict::Malformed;
  request = std::move(*parsed);
  return PeerVerdict::Request;
}

// The answer goes out before the resident acts, and the resident acts only when the
// kernel took the answer whole. The other order, acting first, leaves all the time of
// acting (reading the history, asking the compositor, presenting) for the sender to give
// up in, and one that gives up starts a picker of its own beside the resident's panel.
// This way there is no such moment: a sender that gives up shuts its receiving side
// before it looks for the answer a last time (wake_resident.cpp), so the answer is
// either queued for it already (it counts the request as taken) or refused to the
// resident (the send fails and the request is dropped), as it is when the sender has
// closed the connection. The send itself is the check that the sender still waits.
Answer answer_request(PeerConnection& peer, const WakeRequest& request,
                      std::string_view own_display) {
  const bool own = request.display == own_display;
  const std::string_view reply = own ? kResidentReply : kOtherDisplayReply;
  const bool delivered = ::send(peer.socket.get(), reply.data(), reply.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(reply.size());
  if (!own) return Answer::OtherDisplay;
  return delivered ? Answer::Taken : Answer::SenderGone;
}

std::size_t close_waiting_peers(int listening) {
  std::size_t closed = 0;
  while (accept_peer(listening)) ++closed;
  return closed;
}

}  // namespace teskpick
