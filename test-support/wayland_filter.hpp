// A Wayland proxy for tests: a display socket of its own in the test's runtime directory,
// every message passed on both ways to the real compositor (file descriptors too), except
// the announcements of named globals, which no client of the filter sees, and those of
// renamed ones, which it sees under another name. A test runs a program through it to try
// it on a compositor "without" one of its protocols, or with a newer name for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A global shown under another name: announced to the filter's clients as `shown` at
// `shown_version`, and their bind passed upstream under its real name at
// `upstream_version` (no higher than the compositor's own). Only for two interfaces that
// are the same on the wire.
struct RenamedGlobal {
  std::string upstream;
  std::uint32_t upstream_version = 1;
  std::string shown;
  std::uint32_t shown_version = 1;
};

// ext-data-control-v1 is wlr-data-control-unstable-v1 at version 2 under its standard name:
// a compositor that has only the latter (as sway before wlroots 0.19) serves a client of
// the former through this.
RenamedGlobal wlr_data_control_as_ext();

struct FilterOptions {
  std::vector<std::string> hidden_interfaces;
  std::vector<RenamedGlobal> renamed;
};

class WaylandFilter {
 public:
  // Listens in `runtime_dir`; each client gets its own connection to the compositor's
  // socket `upstream` (a name in that directory, or a path).
  WaylandFilter(const std::string& runtime_dir, const std::string& upstream,
                std::vector<std::string> hidden_interfaces);
  WaylandFilter(const std::string& runtime_dir, const std::string& upstream, FilterOptions options);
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
