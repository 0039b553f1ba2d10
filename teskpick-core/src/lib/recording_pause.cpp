#include "recording_pause.hpp"

#include <charconv>
#include <format>

#include "small_file.hpp"

namespace teskpick {
namespace {

constexpr std::string_view kUntilResumed = "until-resumed";
constexpr std::string_view kUntil = "until ";
// The longest content: "until " and 19 digits, a line feed.
constexpr std::size_t kMaxFileBytes = 32;

}  // namespace

std::optional<std::string> pause_file_path(const char* xdg_runtime_dir) {
  return runtime_file_path(xdg_runtime_dir, "teskpick-record.pause");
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
  const auto text = read_small_file(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  const auto pause = parse_pause_file(*text);
  if (!pause || !pause_in_force(*pause, now)) return std::nullopt;
  return pause;
}

std::expected<void, std::string> write_pause(const std::string& path, const RecordingPause& pause) {
  return replace_small_file(path, pause_file_text(pause));
}

std::expected<void, std::string> remove_pause(const std::string& path) {
  return remove_small_file(path);
}

}  // namespace teskpick
