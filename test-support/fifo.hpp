// FIFOs where a reader expects a file, and a bounded wait for a call that may block on
// one: a reader that opens a FIFO the usual way waits for a writer that never comes, and a
// test must report that as a failure instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace testing_support {

// A FIFO at `path`; whether it was made.
inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Lets a reader blocked in opening the FIFO at `path` go on: opening it for reading and
// writing never blocks and counts as a writer, and closing it again leaves the reader
// at the end of an empty stream.
inline void release_fifo(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Whether anyone opened the file at `path` since the watch began, however briefly and
// however harmlessly. The kernel queues the event within the open call itself, so an open
// made by a call that has returned is seen at once.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool watching() const { return watching_; }

  // Takes the events queued so far, so it answers once. Other events come too: the end
  // of the watch when the file is replaced, for one.
  bool opened() const {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool watching_ = false;
};

// Runs `call` on a thread of its own; whether it returned within `limit`. A call still
// running then is freed by releasing each of `fifos` until it returns, so that the test
// ends and reports the hang. Whatever `call` wrote is the caller's to read afterwards.
inline bool returns_within(std::chrono::milliseconds limit, const std::vector<std::string>& fifos,
                           const std::function<void()>& call) {
  auto running = std::async(std::launch::async, call);
  if (running.wait_for(limit) == std::future_status::ready) return true;
  while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    for (const auto& fifo : fifos) release_fifo(fifo);
  }
  return false;
}

}  // namespace testing_support
