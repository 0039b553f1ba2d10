/*
 * Plays the server end of a Unix socket for client tests. The constructor listens and points the
 * environment at the socket; a scripted answer then runs on a background thread, which reads a
 * request to its end, records it and replies, stalls or trickles. The recorded results have no
 * lock: exchanges() and bytes_sent() join the thread before reading them. Start one script at a
 * time, as assigning over a running std::thread ends the program.
 */
#include "fake_hyprland.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace teskpick {
namespace {

// Only there so that a broken client fails the test instead of hanging it.
constexpr timeval kServerPatience{.tv_sec = 10, .tv_usec = 0};

void be_patient(int fd) {
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    ::setsockopt(fd, SOL_SOCKET, option, &kServerPatience, sizeof kServerPatience);
  }
}

// Looks at every socket in this process, the server's own included. Entries that can't be examined
// are skipped, since a descriptor may close while the listing is walked.
bool all_sockets_close_on_exec() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) return false;
  }
  return true;
}

// Accepts a connection and reads its request up to the client's end of file.
std::optional<std::pair<UniqueFd, Exchange>> take_request(int listener) {
  UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) {
    ADD_FAILURE() << "the client never connected";
    return std::nullopt;
  }
  be_patient(connection.get());
  // The sockets are checked straight after the accept, before reading, as the client may close its
  // end later.
  Exchange exchange{.request = {}, .sockets_close_on_exec = all_sockets_close_on_exec()};
  char buffer[4096];
  ssize_t got = 0;
  // A read of 0 means the client has shut down its sending side. One that keeps it open runs into
  // the receive timeout, giving -1 and a test failure.
  while ((got = ::read(connection.get(), buffer, sizeof buffer)) > 0) {
    exchange.request.append(buffer, static_cast<std::size_t>(got));
  }
  if (got < 0) {
    ADD_FAILURE() << "the client never ended its request";
    return std::nullopt;
  }
  return std::pair(std::move(connection), std::move(exchange));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE that would
    // kill the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      ADD_FAILURE() << "the client stopped reading";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// As much of `bytes` as the client takes, `at_most` bytes a send; what it took.
std::size_t write_while_read(int fd, std::string_view bytes, std::size_t at_most) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t sent =
        ::send(fd, bytes.data() + written, std::min(at_most, bytes.size() - written), MSG_NOSIGNAL);
    // Unlike in write_all, a client that hangs up is an expected end here, so no failure is
    // reported.
    if (sent <= 0) break;
    written += static_cast<std::size_t>(sent);
  }
  return written;
}

}  // namespace

FakeHyprland::FakeHyprland(const std::string& signature) {
  std::filesystem::create_directories(dir_.path() / "hypr" / signature);
  path_ = dir_.str() + "/hypr/" + signature + "/.socket.sock";
  env_.set("XDG_RUNTIME_DIR", dir_.str()).set("HYPRLAND_INSTANCE_SIGNATURE", signature);

  // The kernel takes a path that fills sun_path without a terminator; the length is
  // passed explicitly so that such paths can be served too.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is still accepted; one byte more is refused.
  if (path_.size() > sizeof address.sun_path) throw std::runtime_error("socket path too long");
  path_.copy(address.sun_path, path_.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size());
  listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_.get(), 4) != 0) {
    throw std::runtime_error("cannot listen at " + path_);
  }
  // The receive timeout also bounds accept4, so a script doesn't wait forever for a client that
  // never connects.
  be_patient(listener_.get());
}

FakeHyprland::~FakeHyprland() {
  // Release comes first: a script waiting on released_ would otherwise make the join hang.
  release();
  if (server_.joinable()) server_.join();
}

// Each reply uses up one connection, in order, and the connection closes after its reply. A failed
// request ends the script, leaving later replies unsent.
void FakeHyprland::answer(std::vector<std::string> replies) {
  server_ = std::thread([this, replies = std::move(replies)] {
    for (const auto& reply : replies) {
      auto taken = take_request(listener_.get());
      if (!taken) return;
      write_all(taken->first.get(), reply);
      exchanges_.push_back(std::move(taken->second));
    }
  });
}

void FakeHyprland::stay_silent() { answer_then_stay_silent({}); }

void FakeHyprland::answer_then_stay_silent(std::vector<std::string> replies) {
  server_ = std::thread([this, replies = std::move(replies), released = released_.get_future()] {
    for (const auto& reply : replies) {
      auto taken = take_request(listener_.get());
      if (!taken) return;
      write_all(taken->first.get(), reply);
      exchanges_.push_back(std::move(taken->second));
    }
    // One further request is read and its connection held open unanswered. This wait has no
    // timeout, so call release() before exchanges().
    auto taken = take_request(listener_.get());
    if (!taken) return;
    released.wait();
    exchanges_.push_back(std::move(taken->second));
  });
}

void FakeHyprland::trickle(std::string reply, std::chrono::milliseconds gap) {
  server_ = std::thread([this, reply = std::move(reply), gap, released = released_.get_future()] {
    auto taken = take_request(listener_.get());
    if (!taken) return;
    exchanges_.push_back(std::move(taken->second));
    for (std::size_t i = 0; i < reply.size(); ++i) {
      if (write_while_read(taken->first.get(), std::string_view(reply).substr(i, 1), 1) == 0) {
        return;
      }
      ++bytes_sent_;
      // The wait doubles as the pause between bytes and ends early on release. Five bytes with a
      // 100ms gap take about 500ms, as the last byte is followed by a pause too.
      if (released.wait_for(gap) == std::future_status::ready) return;
    }
  });
}

void FakeHyprland::answer_until_hung_up(std::string reply) {
  server_ = std::thread([this, reply = std::move(reply)] {
    auto taken = take_request(listener_.get());
    if (!taken) return;
    exchanges_.push_back(std::move(taken->second));
    // Counts what the socket accepted, which can be more than the client read before hanging up.
    bytes_sent_ = write_while_read(taken->first.get(), reply, 65536);
  });
}

std::size_t FakeHyprland::bytes_sent() {
  if (server_.joinable()) server_.join();
  return bytes_sent_;
}

void FakeHyprland::release() {
  try {
    // A promise can be set once only; the destructor calls this again after a test's own release,
    // so the second throw is swallowed.
    released_.set_value();
  } catch (const std::future_error&) {
    // released already
  }
}

void FakeHyprland::fill_backlog() {
  for (;;) {
    // Non-blocking, so that a full queue shows as EAGAIN instead of stalling the connect.
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (errno != EAGAIN) throw std::runtime_error("cannot fill the backlog");
      return;
    }
    waiting_.push_back(std::move(client));
  }
}

bool FakeHyprland::has_pending_connection() const {
  // A listening socket polls readable while a connection is queued; the zero timeout returns at
  // once and accepts nothing.
  pollfd ready{.fd = listener_.get(), .events = POLLIN, .revents = 0};
  return ::poll(&ready, 1, 0) == 1;
}

std::vector<Exchange> FakeHyprland::exchanges() {
  if (server_.joinable()) server_.join();
  return exchanges_;
}

}  // namespace teskpick
