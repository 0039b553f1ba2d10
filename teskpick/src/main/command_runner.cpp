#include "command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "child_launch.hpp"
#include "unique_fd.hpp"
#include "utf8.hpp"

extern char** environ;

namespace teskpick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::optional<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// This process's environment with LC_ALL and LANG replaced by "C".
std::vector<std::string> c_locale_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("LC_ALL=") || text.starts_with("LANG=")) continue;
    entries.emplace_back(text);
  }
  entries.emplace_back("LC_ALL=C");
  entries.emplace_back("LANG=C");
  return entries;
}

// Reads the pipe to its end; a read error or bytes that are not UTF-8 give empty text.
void read_text(UniqueFd pipe, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      text.clear();
      return;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!tesk::is_valid_utf8(text)) text.clear();
}

std::thread start_reader(UniqueFd pipe, std::string& text) {
  try {
    return std::thread(read_text, std::move(pipe), std::ref(text));
  } catch (const std::system_error&) {
    // Without its reader the child could block on a full pipe; there is no sound way on.
    std::terminate();
  }
}

// Writes the input on a non-blocking pipe, so that a command that never reads it cannot
// hold the caller past the deadline. Write errors end the writing silently.
void write_input(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
      ::poll(&writable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      continue;
    }
    return;
  }
}

// `start` + `limit`, held at the clock's end for limits too large to add.
Clock::time_point deadline_after(Clock::time_point start, std::chrono::nanoseconds limit) {
  if (limit > Clock::time_point::max() - start) return Clock::time_point::max();
  return start + limit;
}

// Polls for the child's end until `limit` has passed since `start`, then kills it. The
// child is reaped on every path except a failing status query.
bool wait_for_exit(pid_t pid, Clock::time_point start, std::chrono::nanoseconds limit) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done < 0) return false;
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (Clock::now() - start >= limit) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

CommandOutput run_with_timeout(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input,
                               std::chrono::nanoseconds limit) {
  std::optional<Pipe> in;
  UniqueFd null_input;
  if (input) {
    in = make_pipe();
    if (!in || ::fcntl(in->write.get(), F_SETFL, O_NONBLOCK) != 0) return {};
  } else {
    null_input.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input) return {};
  }
  auto out = make_pipe();
  auto err = make_pipe();
  if (!out || !err) return {};

  const int child_in = in ? in->read.get() : null_input.get();
  const auto launch = ChildLaunch::prepare(
      program, arguments, {child_in, out->write.get(), err->write.get()}, c_locale_environment());
  if (!launch) return {};
  const auto pid = launch->start();
  if (!pid) return {};
  const auto start = Clock::now();
  // The child holds its own copies now. Ours would keep the readers from ever seeing the
  // end of the output, and our input writes from failing once the child has gone.
  if (in) in->read.reset();
  null_input.reset();
  out->write.reset();
  err->write.reset();

  CommandOutput result;
  std::thread out_reader = start_reader(std::move(out->read), result.stdout);
  std::thread err_reader = start_reader(std::move(err->read), result.stderr);
  if (in) {
    write_input(in->write.get(), *input, deadline_after(start, limit));
    in->write.reset();
  }
  result.success = wait_for_exit(*pid, start, limit);
  out_reader.join();
  err_reader.join();
  return result;
}

}  // namespace teskpick
