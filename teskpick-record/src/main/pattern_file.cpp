#include "pattern_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <format>

#include "unique_fd.hpp"

namespace teskpick {
namespace {

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\f\v") == std::string_view::npos;
}

std::string refusal(const std::string& path, std::string_view why) {
  return std::format("--ignore-text-file {} {}", path, why);
}

// What the descriptor holds must be the user's own private file: a pattern in it may spell
// a secret out, and a file that another user can write could empty the list unnoticed.
std::expected<void, std::string> check_private(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::unexpected(refusal(path, "is not a regular file"));
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(refusal(
        path,
        std::format("belongs to another user: use a file of your own, then chmod 600 {}", path)));
  }
  if ((info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
    return std::unexpected(refusal(
        path, std::format("can be read or written by other users (mode {:04o}): chmod 600 {}",
                          info.st_mode & 07777, path)));
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxPatternFileBytes) {
    return std::unexpected(refusal(path, "is larger than 1 MiB"));
  }
  return {};
}

// Up to one byte beyond the bound, so that a file that grew after its check is told apart.
std::expected<std::string, int> read_bounded(int fd) {
  std::string content(kMaxPatternFileBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

}  // namespace

std::vector<PatternLine> pattern_lines(std::string_view content) {
  std::vector<PatternLine> patterns;
  std::size_t number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (blank(line) || line.starts_with('#')) continue;
    patterns.push_back({number, std::string(line)});
  }
  return patterns;
}

std::expected<std::vector<PatternLine>, std::string> read_pattern_file(const std::string& path) {
  // Without blocking: a FIFO put in the file's place must not hold the recorder up until
  // a writer comes. The status of what was opened is the one checked.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file)
    return std::unexpected(refusal(path, std::format("cannot be read: {}", std::strerror(errno))));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(refusal(path, std::format("cannot be read: {}", std::strerror(errno))));
  }
  if (auto checked = check_private(path, info); !checked) return std::unexpected(checked.error());
  const auto content = read_bounded(file.get());
  if (!content) {
    return std::unexpected(
        refusal(path, std::format("cannot be read: {}", std::strerror(content.error()))));
  }
  if (content->size() > kMaxPatternFileBytes) {
    return std::unexpected(refusal(path, "is larger than 1 MiB"));
  }
  return pattern_lines(*content);
}

}  // namespace teskpick
