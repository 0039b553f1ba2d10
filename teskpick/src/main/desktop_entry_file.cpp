#include "desktop_entry_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "regular_file.hpp"

namespace teskpick {
namespace {

constexpr std::string_view kMainGroupHeader = "[Desktop Entry]";
// A group ends within the first few KiB as a rule: a read of this much at a time stops
// soon after it.
constexpr std::size_t kChunkBytes = 4096;

// The file when it is a regular one of at most `max_bytes` as it stands; none otherwise,
// before a byte of it is read.
std::optional<UniqueFd> open_bounded(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0 || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) > max_bytes) {
    return std::nullopt;
  }
  return std::move(*file);
}

// Appends at most `count` bytes read from `fd`; how many came (0 at the end), or -1.
ssize_t read_more(int fd, std::string& text, std::size_t count) {
  const std::size_t before = text.size();
  text.resize(before + count);
  ssize_t got = 0;
  do {
    got = ::read(fd, text.data() + before, count);
  } while (got < 0 && errno == EINTR);
  text.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return got;
}

}  // namespace

std::optional<std::size_t> desktop_entry_group_end(std::string_view text) {
  bool in_group = false;
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t first = text.find_first_not_of(" \t\r\f\v", line);
    if (first != std::string_view::npos && text[first] == '[') {
      if (in_group) return line;
      in_group = text.substr(first).starts_with(kMainGroupHeader);
    }
    const std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) break;
    line = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> read_desktop_entry(const std::filesystem::path& path,
                                              std::size_t max_bytes) {
  const auto file = open_bounded(path, max_bytes);
  if (!file) return std::nullopt;
  // One byte beyond the bound tells a file that grew since it was looked at.
  std::string text;
  while (text.size() <= max_bytes) {
    const ssize_t got = read_more(file->get(), text, max_bytes + 1 - text.size());
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
  }
  return std::nullopt;
}

std::optional<std::string> read_desktop_entry_group(const std::filesystem::path& path,
                                                    std::size_t max_bytes) {
  const auto file = open_bounded(path, max_bytes);
  if (!file) return std::nullopt;
  std::string text;
  while (text.size() <= max_bytes) {
    const ssize_t got =
        read_more(file->get(), text, std::min(kChunkBytes, max_bytes + 1 - text.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (const auto end = desktop_entry_group_end(text)) {
      text.resize(*end);
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace teskpick
