// A child process that this one waits for, owned like a descriptor: however its owner's
// scope is left, the child is killed along with its process group and reaped, so that no
// run leaves a process or a zombie behind.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <utility>

#include "child_launch.hpp"
#include "deadline.hpp"
#include "unique_fd.hpp"

namespace teskpick {

class RunningChild {
 public:
  // Starts `launch` tied to this process (ChildLaunch::start_tied_to_parent). Errors
  // are errno values.
  static std::expected<RunningChild, int> start(const ChildLaunch& launch);

  RunningChild(RunningChild&& other) noexcept;
  RunningChild& operator=(RunningChild&&) = delete;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  ~RunningChild() { end(); }

  // Its wait status once it has ended, reaped; nothing when the deadline comes first.
  // Errors are errno values.
  std::expected<std::optional<int>, int> wait_until(Deadline deadline);

  // Kills it and whatever else is in its process group, and reaps it.
  void end();

 private:
  RunningChild(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_ = -1;  // -1 once reaped
  UniqueFd pidfd_;  // readable once the child has ended
};

}  // namespace teskpick
