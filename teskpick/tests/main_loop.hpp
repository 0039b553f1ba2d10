// Running the default main context from a test until what it waits for has happened.
#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace teskpick::testing_loop {

// Runs the main loop until `done` holds, for 20 s at most; whether it came to hold.
inline bool loop_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether this process has no child left, ended or not: read without reaping any, which is
// the main loop's to do.
inline bool no_children_left() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    if (children.peek() != std::ifstream::traits_type::eof()) return false;
  }
  return true;
}

}  // namespace teskpick::testing_loop
