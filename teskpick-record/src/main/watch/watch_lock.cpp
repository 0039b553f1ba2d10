#include "watch/watch_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <format>

#include "small_file.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

constexpr std::size_t kPidBytes = 32;

// The process id the lock's holder wrote; none while it has not written it yet, or when
// the file holds anything else.
std::optional<long> holder_pid(int file) {
  char text[kPidBytes];
  const ssize_t got = ::pread(file, text, sizeof text, 0);
  if (got <= 1 || text[got - 1] != '\n') return std::nullopt;
  long pid = 0;
  const auto [end, error] = std::from_chars(text, text + got - 1, pid);
  if (error != std::errc() || end != text + got - 1 || pid <= 0) return std::nullopt;
  return pid;
}

std::string cannot(const std::string& path, int error) {
  return std::format("cannot lock {}: {}", path, std::strerror(error));
}

}  // namespace

std::string_view selection_words(WatchedSelection selection) {
  return selection == WatchedSelection::Clipboard ? "clipboard" : "primary selection";
}

std::string display_name(const char* wayland_display) {
  if (wayland_display == nullptr || wayland_display[0] == '\0') return "wayland-0";
  return wayland_display;
}

std::optional<std::string> watch_lock_path(const char* xdg_runtime_dir, std::string_view display,
                                           WatchedSelection selection) {
  std::string name(display);
  std::ranges::replace(name, '/', '_');
  return runtime_file_path(
      xdg_runtime_dir,
      std::format("teskpick-record-watch.{}.{}.lock", name,
                  selection == WatchedSelection::Clipboard ? "clipboard" : "primary"));
}

std::expected<WatchLock, std::string> WatchLock::take(const std::string& path,
                                                      std::string_view display,
                                                      WatchedSelection selection) {
  // No link is followed, and a FIFO put there does not hold the opening until a writer
  // comes; a folder fails the opening for writing.
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!file) {
    if (errno == ELOOP || errno == EISDIR) {
      return std::unexpected(
          std::format("{} is not a regular file: it cannot be the watcher's "
                      "lock",
                      path));
    }
    return std::unexpected(cannot(path, errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(cannot(path, errno));
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return std::unexpected(std::format(
        "{} is not a regular file of the user's own: it cannot be the watcher's lock", path));
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(cannot(path, errno));
    const auto pid = holder_pid(file.get());
    const std::string who =
        pid ? std::format("another watcher (process {})", *pid) : std::string("another watcher");
    return std::unexpected(
        std::format("{} already records the {} of {}", who, selection_words(selection), display));
  }
  const std::string pid = std::format("{}\n", ::getpid());
  if (::fchmod(file.get(), 0600) != 0 || ::ftruncate(file.get(), 0) != 0) {
    return std::unexpected(cannot(path, errno));
  }
  if (auto written = write_all(file.get(), pid); !written) {
    return std::unexpected(cannot(path, written.error()));
  }
  return WatchLock(std::move(file));
}

}  // namespace teskpick
