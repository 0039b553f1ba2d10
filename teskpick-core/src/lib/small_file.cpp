#include "small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <format>
#include <vector>

#include "unique_fd.hpp"
#include "whole_stream.hpp"

namespace teskpick {

std::optional<std::string> read_small_file(const std::string& path, std::size_t max_bytes) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::size_t>(info.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::vector<char> bytes(max_bytes + 1);
  const ssize_t got = ::read(file.get(), bytes.data(), bytes.size());
  if (got < 0 || static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
  return std::string(bytes.data(), static_cast<std::size_t>(got));
}

std::expected<void, std::string> replace_small_file(const std::string& path,
                                                    std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  const UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (!file) {
    return std::unexpected(std::format("cannot write {}: {}", path, std::strerror(errno)));
  }
  const auto written = write_all(file.get(), content);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : written.error();
    ::unlink(temporary.c_str());
    return std::unexpected(std::format("cannot write {}: {}", path, std::strerror(error)));
  }
  return {};
}

std::expected<void, std::string> remove_small_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(std::format("cannot remove {}: {}", path, std::strerror(errno)));
  }
  return {};
}

std::optional<std::string> runtime_file_path(const char* xdg_runtime_dir, std::string_view name) {
  if (xdg_runtime_dir == nullptr || xdg_runtime_dir[0] != '/') return std::nullopt;
  std::string directory(xdg_runtime_dir);
  while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
  if (directory != "/") directory += '/';
  return directory + std::string(name);
}

bool say_once_per_session(std::string_view name) {
  const auto path = runtime_file_path(std::getenv("XDG_RUNTIME_DIR"), name);
  if (!path) return true;
  const UniqueFd marker(
      ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return marker || errno != EEXIST;
}

}  // namespace teskpick
