#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "base_dirs.hpp"
#include "lock_content.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

std::unexpected<OsError> last_error() { return std::unexpected(OsError{errno}); }

// The lock file may sit in /tmp, where any user can create a file or a symbolic link
// under the expected name before us: the name is never followed as a link, a new file is
// private, and a file that is not our own regular file is not used (writing our id into
// it, or reading an id from it to signal, would be acting on someone else's say-so).
std::expected<UniqueFd, OsError> open_lock_file(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  UniqueFd file(fd);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_error();
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    return std::unexpected(OsError{EACCES});
  }
  return file;
}

// The whole content from the current position; what came before a read error counts.
std::string read_rest(int fd) {
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

// Leaves only this process's id in the file, on disk.
std::expected<void, OsError> record_holder(int fd) {
  if (::ftruncate(fd, 0) != 0) return last_error();
  if (::lseek(fd, 0, SEEK_SET) != 0) return last_error();
  if (auto written = write_all(fd, std::to_string(::getpid())); !written) {
    return std::unexpected(OsError{written.error()});
  }
  if (::fsync(fd) != 0) return last_error();
  return {};
}

// `kill` reads its argument as a signed number: 0 means this process's own group, and
// ids above INT_MAX wrap to negative values, down to -1, "every process we may signal".
bool may_signal(std::uint32_t pid) { return pid != 0 && pid <= INT_MAX; }

}  // namespace

InstanceLock::InstanceLock(std::string path, UniqueFd file)
    : path_(std::move(path)), file_(std::move(file)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
  }
  return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
  if (!file_) return;
  ::unlink(path_.c_str());
  file_.reset();
}

int request_exclusive_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

std::string lock_file_path(std::string_view name) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  return tesk::join_path(runtime_dir ? runtime_dir : "/tmp", std::string(name) + ".pid");
}

LockAttempt try_instance_lock(std::string_view name, const LockOperations& operations) {
  std::string path = lock_file_path(name);
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  if (const int error = operations.request_lock(file->get()); error != 0) {
    // Any other failure says nothing about a holder; reading the file as if there were
    // one would signal whatever process now carries a stale id.
    if (error != EWOULDBLOCK && error != EAGAIN) return std::unexpected(OsError{error});
    return LockHeld{parse_lock_content(read_rest(file->get()))};
  }
  if (auto recorded = record_holder(file->get()); !recorded) {
    return std::unexpected(recorded.error());
  }
  return InstanceLock(std::move(path), std::move(*file));
}

LockOutcome acquire_instance_lock(std::string_view name, const LockOperations& operations) {
  auto attempt = try_instance_lock(name, operations);
  if (!attempt) return std::unexpected(attempt.error());
  if (auto* lock = std::get_if<InstanceLock>(&*attempt)) return std::move(*lock);
  const auto holder = std::get<LockHeld>(*attempt).pid;
  if (holder && may_signal(*holder)) operations.signal_holder(*holder);
  return AlreadyRunning{};
}

std::string lock_unavailable_message(OsError error) {
  return "teskpick: single-instance lock unavailable (" + os_error_text(error) +
         "); continuing without it\n";
}

}  // namespace teskpick
