#include "regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace teskpick {
namespace {

std::expected<void, int> check_regular(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  return {};
}

// Opening a device can do something of its own, and opening a FIFO lets a writer that
// waits on it go on into a reader that then vanishes: such a file is refused by its
// status before any open.
std::expected<void, int> looks_regular(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno);
  return check_regular(info);
}

// What the path holds may change after the look: the open never blocks, and the status
// of what it opened is the one that counts.
std::expected<UniqueFd, int> open_without_blocking(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
  if (auto regular = check_regular(info); !regular) return std::unexpected(regular.error());
  return file;
}

// The descriptor may be handed on (as wl-copy's standard input), and a program reading
// it has every right to expect reads that wait, as they would for any file it opens.
std::expected<void, int> make_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<UniqueFd, int> open_regular_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  if (auto regular = looks_regular(path); !regular) return std::unexpected(regular.error());
  auto file = open_without_blocking(path);
  if (!file) return file;
  if (auto blocking = make_blocking(file->get()); !blocking) {
    return std::unexpected(blocking.error());
  }
  return file;
}

}  // namespace teskpick
