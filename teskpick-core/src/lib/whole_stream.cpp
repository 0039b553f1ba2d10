/*
 * Repeats read until it reports the end, and write until nothing is left, because one call may
 * move only part of the data.
 */
#include "whole_stream.hpp"

#include <unistd.h>

#include <cerrno>

namespace teskpick {

std::expected<std::string, int> read_to_end(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // After a short write only the tail is left: 4 of 10 bytes written leaves 6 for the next call.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace teskpick
