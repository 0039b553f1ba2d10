// The single-instance lock that makes the program a toggle: an exclusive advisory lock
// on <runtime dir>/<name>.pid, whose content is the holder's process id so that the next
// invocation can ask the holder to terminate instead of opening a second picker.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kill_command.hpp"
#include "os_error.hpp"
#include "unique_fd.hpp"

namespace teskpick {

// The held lock. Releasing it removes the file first and then closes it, which drops the
// lock; going out of scope releases it too. A moved-from lock holds nothing.
class InstanceLock {
 public:
  InstanceLock(std::string path, UniqueFd file);
  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  const std::string& path() const { return path_; }
  int fd() const { return file_.get(); }

  // Never fails visibly: a file already gone is fine. Does nothing the second time.
  void release();

 private:
  std::string path_;
  UniqueFd file_;
};

// Another process holds the lock; `pid` is what its file names, when readable.
struct LockHeld {
  std::optional<std::uint32_t> pid;
};

// Another picker held the lock and has been asked to terminate (when its id was usable).
struct AlreadyRunning {};

using LockAttempt = std::expected<std::variant<InstanceLock, LockHeld>, OsError>;
using LockOutcome = std::expected<std::variant<InstanceLock, AlreadyRunning>, OsError>;

// The exclusive, non-blocking, whole-file flock on `fd`: 0, or the errno value.
int request_exclusive_lock(int fd);

// The steps that reach outside the lock file, replaceable in tests.
struct LockOperations {
  std::function<int(int fd)> request_lock = request_exclusive_lock;
  std::function<void(std::uint32_t pid)> signal_holder = run_kill_command;
};

// XDG_RUNTIME_DIR taken as it is (an empty value leaves a bare file name), or /tmp when
// unset, joined with `name` + ".pid".
std::string lock_file_path(std::string_view name);

// One attempt at the lock. The file is refused (as a system error) when it is a symbolic
// link, not a regular file, or not owned by this user: in /tmp anyone could have planted
// it. Only a lock request that would block means another holder.
LockAttempt try_instance_lock(std::string_view name, const LockOperations& operations = {});

// As try_instance_lock, but when another process holds the lock it is sent the terminate
// signal through `kill` if its file names a usable process id, and the outcome is
// AlreadyRunning. Ids that `kill` would read as a process group or as "every process"
// (0, and above 2147483647) are never signalled.
LockOutcome acquire_instance_lock(std::string_view name, const LockOperations& operations = {});

// "teskpick: single-instance lock unavailable (<system text> (os error N)); continuing
// without it" and a line break, to be written to standard error as it is.
std::string lock_unavailable_message(OsError error);

}  // namespace teskpick
