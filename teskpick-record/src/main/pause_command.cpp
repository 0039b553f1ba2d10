#include "pause_command.hpp"

#include <ctime>
#include <format>
#include <limits>

namespace teskpick {
namespace {

constexpr char kPrefix[] = "teskpick-record: ";

std::string local_minute(std::int64_t seconds) {
  // Rounded up: a pause that ends at 14:29:30 is still on at 14:29.
  const std::int64_t minute = seconds / 60 * 60 + (seconds % 60 == 0 ? 0 : 60);
  const auto when = static_cast<std::time_t>(minute);
  std::tm local{};
  char text[64];
  if (::localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) {
    return std::to_string(seconds);
  }
  return text;
}

PauseCommandResult failure(const std::string& line) { return {1, {}, kPrefix + line + "\n"}; }

}  // namespace

std::string pause_status_line(const std::optional<RecordingPause>& pause) {
  if (!pause) return "recording\n";
  if (!pause->until) return "paused until resumed\n";
  return std::format("paused until {}\n", local_minute(*pause->until));
}

RecordingPause pause_from(std::int64_t now, std::optional<std::int64_t> pause_for) {
  if (!pause_for) return {};
  if (*pause_for > std::numeric_limits<std::int64_t>::max() - now) return {};
  return {now + *pause_for};
}

PauseCommandResult run_pause_command(PauseCommand command, std::optional<std::int64_t> pause_for,
                                     const char* xdg_runtime_dir, std::int64_t now) {
  const auto path = pause_file_path(xdg_runtime_dir);
  if (command == PauseCommand::Status) {
    return {0, pause_status_line(path ? read_pause(*path, now) : std::nullopt), {}};
  }
  if (!path) {
    return failure(
        "the pause lives in the runtime directory, and XDG_RUNTIME_DIR is not set to an "
        "absolute path");
  }
  if (command == PauseCommand::Resume) {
    if (auto removed = remove_pause(*path); !removed) return failure(removed.error());
    return {0, pause_status_line(std::nullopt), {}};
  }
  const RecordingPause pause = pause_from(now, pause_for);
  if (auto written = write_pause(*path, pause); !written) return failure(written.error());
  return {0, pause_status_line(pause), {}};
}

}  // namespace teskpick
