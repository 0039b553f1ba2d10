#include "running_child.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace teskpick {
namespace {

// A descriptor for the process, readable once it has ended. Through syscall: glibc's
// <sys/pidfd.h> (2.41) declares pidfd_open without C linkage, so C++ cannot link it.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

std::expected<RunningChild, int> RunningChild::start(const ChildLaunch& launch) {
  const auto pid = launch.start_tied_to_parent();
  if (!pid) return std::unexpected(pid.error());
  // Unreaped, the child keeps its pid, so the descriptor is for this very child.
  UniqueFd pidfd(open_pidfd(*pid));
  const int error = errno;
  RunningChild child(*pid, std::move(pidfd));
  if (!child.pidfd_) return std::unexpected(error);
  return child;
}

RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)) {}

std::expected<std::optional<int>, int> RunningChild::wait_until(Deadline deadline) {
  for (;;) {
    pollfd ended{pidfd_.get(), POLLIN, 0};
    const int ready = ::poll(&ended, 1, poll_timeout(deadline));
    if (ready < 0 && errno != EINTR) return std::unexpected(errno);
    if (ready == 0) return std::nullopt;
    if (ready < 0) continue;
    int status = 0;
    if (::waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    pid_ = -1;
    pidfd_.reset();
    return status;
  }
}

void RunningChild::end() {
  if (pid_ < 0) return;
  // The child leads its group from its start on, and until it is reaped neither its pid
  // nor its group's id can be taken by another process.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  pidfd_.reset();
}

}  // namespace teskpick
