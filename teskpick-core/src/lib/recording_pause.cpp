#include "recording_pause.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <format>

#include "unique_fd.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

constexpr std::string_view kUntilResumed = "until-resumed";
constexpr std::string_view kUntil = "until ";
// The longest content: "until " and 19 digits, a line feed.
constexpr std::size_t kMaxFileBytes = 32;

std::string errno_text(int error) { return std::strerror(error); }

// A pause file is a regular file of ours: opened without following a link and without
// blocking on a FIFO put in its place.
std::optional<std::string> read_small_file(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_size > static_cast<off_t>(kMaxFileBytes)) {
    return std::nullopt;
  }
  char bytes[kMaxFileBytes + 1];
  const ssize_t got = ::read(file.get(), bytes, sizeof bytes);
  if (got < 0 || static_cast<std::size_t>(got) > kMaxFileBytes) return std::nullopt;
  return std::string(bytes, static_cast<std::size_t>(got));
}

}  // namespace

std::optional<std::string> pause_file_path(const char* xdg_runtime_dir) {
  if (xdg_runtime_dir == nullptr || xdg_runtime_dir[0] != '/') return std::nullopt;
  std::string directory(xdg_runtime_dir);
  while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
  if (directory != "/") directory += '/';
  return directory + "teskpick-record.pause";
}

std::string pause_file_text(const RecordingPause& pause) {
  if (!pause.until) return std::string(kUntilResumed) + "\n";
  return std::format("{}{}\n", kUntil, *pause.until);
}

std::optional<RecordingPause> parse_pause_file(std::string_view text) {
  if (text.size() > kMaxFileBytes || !text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  if (text == kUntilResumed) return RecordingPause{};
  if (!text.starts_with(kUntil)) return std::nullopt;
  text.remove_prefix(kUntil.size());
  std::int64_t until = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, until);
  if (text.empty() || error != std::errc() || stop != end || text.front() == '-' ||
      text.front() == '+') {
    return std::nullopt;
  }
  return RecordingPause{until};
}

bool pause_in_force(const RecordingPause& pause, std::int64_t now) {
  return !pause.until || now < *pause.until;
}

std::optional<RecordingPause> read_pause(const std::string& path, std::int64_t now) {
  const auto text = read_small_file(path);
  if (!text) return std::nullopt;
  const auto pause = parse_pause_file(*text);
  if (!pause || !pause_in_force(*pause, now)) return std::nullopt;
  return pause;
}

std::expected<void, std::string> write_pause(const std::string& path, const RecordingPause& pause) {
  // Written beside its place and renamed over it, so a reader sees the old pause or the
  // new one, never half of one.
  std::string temporary = path + ".XXXXXX";
  const UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (!file) return std::unexpected(std::format("cannot write {}: {}", path, errno_text(errno)));
  const auto written = write_all(file.get(), pause_file_text(pause));
  if (!written || ::fsync(file.get()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : written.error();
    ::unlink(temporary.c_str());
    return std::unexpected(std::format("cannot write {}: {}", path, errno_text(error)));
  }
  return {};
}

std::expected<void, std::string> remove_pause(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(std::format("cannot remove {}: {}", path, errno_text(errno)));
  }
  return {};
}

}  // namespace teskpick
