#include "watch/watch_loop.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>

namespace teskpick {
namespace {

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// Reads the display's socket once poll() said it has something (or has failed), and
// dispatches what came; false once the connection has failed.
bool read_and_dispatch(wl_display* display, short revents) {
  if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

std::expected<UniqueFd, int> take_ending_signals() {
  const sigset_t set = ending_signals();
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return std::unexpected(errno);
  UniqueFd fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  return fd;
}

WatchEnd run_watch_loop(wl_display* display, int signal_fd, LoopWork& work) {
  for (;;) {
    // Events already read go first: prepare_read refuses while any are queued.
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return WatchEnd::DisplayGone;
    }
    if (work.done()) {
      wl_display_cancel_read(display);
      return WatchEnd::Done;
    }
    // A full socket takes the rest later, once poll() says it has room.
    const bool flushed = wl_display_flush(display) >= 0;
    if (!flushed && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return WatchEnd::DisplayGone;
    }
    pollfd fds[2] = {
        {.fd = wl_display_get_fd(display),
         .events = static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)),
         .revents = 0},
        {.fd = signal_fd, .events = POLLIN, .revents = 0},
    };
    const std::optional<Deadline> due = work.due();
    const int polled = ::poll(fds, 2, due ? poll_timeout(*due) : -1);
    if (polled < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      return WatchEnd::DisplayGone;
    }
    if (polled > 0 && (fds[1].revents & POLLIN) != 0) {
      wl_display_cancel_read(display);
      return WatchEnd::Signalled;
    }
    if (!read_and_dispatch(display, polled > 0 ? fds[0].revents : 0)) {
      return WatchEnd::DisplayGone;
    }
    if (due && std::chrono::steady_clock::now() >= *due) work.run_due();
  }
}

}  // namespace teskpick
