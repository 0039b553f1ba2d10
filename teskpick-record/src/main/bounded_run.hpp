// Running a helper program on some input within a time limit and a limit on its output:
// how the recorder runs its image converter, which must neither hang it nor fill its
// memory, and which never outlives it.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace teskpick {

struct RunLimits {
  std::chrono::milliseconds time{0};  // from the start to the end of the program
  std::size_t output = 0;             // of standard output
  std::size_t error_end = 0;          // of standard error, only the last bytes are kept
};

struct BoundedRun {
  enum class End {
    Exited,         // wait_status and all of the output hold how
    TimedOut,       // still running at the time limit: killed
    TooMuchOutput,  // its output went beyond the limit: killed
  };
  End end = End::Exited;
  int wait_status = 0;
  std::string out;
  std::string err;  // the end of standard error
};

// Runs `program` (a path) with `arguments`, `input` on its standard input and pipes for
// its standard output and error; no other descriptor of this process. It is started
// tied to this process (ChildLaunch::start_tied_to_parent), and when it is killed, so is
// whatever it started. Errors are errno values, of the start above all (a program that
// is missing or not executable).
std::expected<BoundedRun, int> run_bounded(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           std::string_view input, const RunLimits& limits);

}  // namespace teskpick
