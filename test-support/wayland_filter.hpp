// A Wayland proxy for tests: a display socket of its own in the test's runtime directory,
// every message passed on both ways to the real compositor (file descriptors too), except
// the announcements of named globals, which no client of the filter sees. A test runs a
// program through it to try it on a compositor "without" one of its protocols.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class WaylandFilter {
 public:
  // Listens in `runtime_dir`; each client gets its own connection to the compositor's
  // socket `upstream` (a name in that directory, or a path).
  WaylandFilter(const std::string& runtime_dir, const std::string& upstream,
                std::vector<std::string> hidden_interfaces);
  ~WaylandFilter();
  WaylandFilter(const WaylandFilter&) = delete;
  WaylandFilter& operator=(const WaylandFilter&) = delete;

  bool ready() const;
  // The value of WAYLAND_DISPLAY for programs that should go through the filter.
  const std::string& display() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support
