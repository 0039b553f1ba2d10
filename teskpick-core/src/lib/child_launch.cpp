#include "child_launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "unique_fd.hpp"

extern char** environ;

namespace teskpick {
namespace {

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What follows runs in the forked child up to its exec: system calls only, nothing that
// allocates or takes a lock another thread may have held at the fork.

[[noreturn]] void fail_in_child(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// A copy of `fd` above the standard streams. A source may itself be 0, 1 or 2 when this
// process has one of those closed; copied up first, no source is closed by placing
// another, and every copy placed on a stream loses its close-on-exec flag.
int above_streams(int fd, int report) {
  const int moved = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
  if (moved < 0) fail_in_child(report, errno);
  return moved;
}

[[noreturn]] void exec_tied_child(pid_t parent, int report_end, ChildStreams streams,
                                  char* const* argv, char* const* envp) {
  // Asked for before the parent is checked: had it ended before the request, the signal
  // would never come.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  // Kept above the streams too, and closed by the exec itself: a read of nothing at the
  // other end then means that the program runs.
  const int report = ::fcntl(report_end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (report < 0) ::_exit(127);
  if (::setpgid(0, 0) != 0) fail_in_child(report, errno);
  const int sources[] = {above_streams(streams.in, report), above_streams(streams.out, report),
                         above_streams(streams.err, report)};
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    if (::dup2(sources[target], target) < 0) fail_in_child(report, errno);
  }
  // Every other descriptor goes, whatever its close-on-exec flag.
  constexpr unsigned kFirst = STDERR_FILENO + 1;
  const auto kept = static_cast<unsigned>(report);
  if ((kept > kFirst && ::close_range(kFirst, kept - 1, 0) != 0) ||
      ::close_range(kept + 1, ~0U, 0) != 0) {
    fail_in_child(report, errno);
  }
  // This process may ignore SIGPIPE for its own writes, and an ignored signal would
  // survive the exec.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  // The mask survives the exec too: a process that reads its signals from a signalfd
  // keeps them blocked, and the child would never be ended by them.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  fail_in_child(report, errno);
}

}  // namespace

void ChildLaunch::FileActionsDeleter::operator()(posix_spawn_file_actions_t* actions) const {
  posix_spawn_file_actions_destroy(actions);
  delete actions;
}

void ChildLaunch::AttributesDeleter::operator()(posix_spawnattr_t* attributes) const {
  posix_spawnattr_destroy(attributes);
  delete attributes;
}

std::expected<ChildLaunch, int> ChildLaunch::prepare(
    const std::string& program, const std::vector<std::string>& arguments, ChildStreams streams,
    std::optional<std::vector<std::string>> environment) {
  ChildLaunch launch;
  launch.streams_ = streams;
  launch.argv_text_.reserve(arguments.size() + 1);
  launch.argv_text_.push_back(program);
  launch.argv_text_.insert(launch.argv_text_.end(), arguments.begin(), arguments.end());
  launch.argv_ = pointers_to(launch.argv_text_);
  launch.environment_ = std::move(environment);
  if (launch.environment_) launch.envp_ = pointers_to(*launch.environment_);

  auto actions = std::make_unique<posix_spawn_file_actions_t>();
  if (const int error = posix_spawn_file_actions_init(actions.get()); error != 0) {
    return std::unexpected(error);
  }
  launch.actions_.reset(actions.release());
  for (const auto& [from, to] :
       {std::pair{streams.in, STDIN_FILENO}, std::pair{streams.out, STDOUT_FILENO},
        std::pair{streams.err, STDERR_FILENO}}) {
    if (const int error = posix_spawn_file_actions_adddup2(launch.actions_.get(), from, to);
        error != 0) {
      return std::unexpected(error);
    }
  }
  if (const int error =
          posix_spawn_file_actions_addclosefrom_np(launch.actions_.get(), STDERR_FILENO + 1);
      error != 0) {
    return std::unexpected(error);
  }

  auto attributes = std::make_unique<posix_spawnattr_t>();
  if (const int error = posix_spawnattr_init(attributes.get()); error != 0) {
    return std::unexpected(error);
  }
  launch.attributes_.reset(attributes.release());
  // The picker ignores SIGPIPE for its own writes; an ignored signal would survive the
  // exec, so the child gets the default back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(launch.attributes_.get(), &defaults);
  posix_spawnattr_setflags(launch.attributes_.get(), POSIX_SPAWN_SETSIGDEF);
  return launch;
}

std::expected<pid_t, int> ChildLaunch::start() const {
  pid_t pid = -1;
  char* const* envp = environment_ ? envp_.data() : environ;
  const int error =
      posix_spawnp(&pid, argv_[0], actions_.get(), attributes_.get(), argv_.data(), envp);
  if (error != 0) return std::unexpected(error);
  return pid;
}

std::expected<pid_t, int> ChildLaunch::start_tied_to_parent() const {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  const UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);
  char* const* envp = environment_ ? envp_.data() : environ;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno);
  if (pid == 0) exec_tied_child(parent, report_write.get(), streams_, argv_.data(), envp);
  report_write.reset();

  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(got == sizeof error ? error : ECHILD);
}

}  // namespace teskpick
