// Child processes for tests: spawn a command with extra environment, feed it input,
// wait with a limit, and read what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct SpawnOptions {
  std::map<std::string, std::optional<std::string>> environment;  // nullopt unsets
  std::optional<std::string> input;  // standard input; the null device when absent
};

struct ProcessResult {
  bool exited = false;  // ended normally (else by a signal, or still running)
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  long peak_rss_kib = 0;  // the child's largest resident set, once it has ended
  std::string out;
  std::string err;
};

class Process {
 public:
  Process(const std::vector<std::string>& argv, const SpawnOptions& options = {});
  Process(Process&& other) noexcept;
  Process& operator=(Process&&) = delete;
  ~Process();  // a child still running is killed and reaped

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int number) const;
  // What the child has written so far.
  std::string out_so_far() const { return read_output(out_path_); }
  std::string err_so_far() const { return read_output(err_path_); }
  // Waits up to `limit`; on time-out the child is left running and timed_out is set.
  ProcessResult wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::string read_output(const std::string& path) const;

  pid_t pid_ = -1;
  std::optional<int> status_;
  long peak_rss_kib_ = 0;
  std::string out_path_;
  std::string err_path_;
};

// Runs a command to its end (killed after `limit`).
ProcessResult run(const std::vector<std::string>& argv, const SpawnOptions& options = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls `ready` every 20 ms until it holds or `limit` passes.
template <typename Predicate>
bool wait_until(Predicate ready, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing_support

#include <thread>

template <typename Predicate>
bool testing_support::wait_until(Predicate ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
