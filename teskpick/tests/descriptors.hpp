// What a test process or its children hold open, for tests that prove nothing leaks.
#pragma once

#include <sys/wait.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>

namespace teskpick::testing_descriptors {

// The directory listing holds one descriptor of its own, the same on every count.
inline std::size_t open_descriptor_count() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// True when this process has no child at all, finished (a zombie) or running.
inline bool has_no_children() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace teskpick::testing_descriptors
