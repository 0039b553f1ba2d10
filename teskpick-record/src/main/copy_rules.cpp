#include "copy_rules.hpp"

#include <cstdlib>
#include <format>

#include "focused_app.hpp"
#include "pattern_file.hpp"
#include "recording_pause.hpp"
#include "small_file.hpp"

namespace teskpick {

namespace {

// --ignore-text's patterns, then those of each --ignore-text-file in turn.
std::expected<std::vector<TextPattern>, std::string> text_patterns(const RecordCli& cli) {
  std::vector<TextPattern> patterns;
  for (const std::string& pattern : cli.ignore_text) {
    patterns.push_back(command_line_pattern(pattern));
  }
  for (const std::string& path : cli.ignore_text_files) {
    auto lines = read_pattern_file(path);
    if (!lines) return std::unexpected(lines.error());
    for (auto& [number, pattern] : *lines) {
      patterns.push_back(
          {std::move(pattern), std::format("--ignore-text-file {} (line {})", path, number)});
    }
  }
  return patterns;
}

}  // namespace

std::expected<Screens, std::string> make_screens(const RecordCli& cli) {
  auto apps = AppScreen::make(cli.ignore_app);
  if (!apps) return std::unexpected(apps.error());
  Screens screens{std::move(*apps), std::nullopt};
  auto patterns = text_patterns(cli);
  if (!patterns) return std::unexpected(patterns.error());
  if (!patterns->empty() || cli.ignore_secrets) {
    auto text = TextScreen::make_from_patterns(*patterns, cli.ignore_secrets);
    if (!text) return std::unexpected(text.error());
    screens.text = std::move(*text);
  }
  return screens;
}

bool recording_paused(std::int64_t now) {
  const auto path = pause_file_path(std::getenv("XDG_RUNTIME_DIR"));
  return path && read_pause(*path, now);
}

bool from_ignored_app(const AppScreen& apps, const Say& say) {
  const auto app = focused_app();
  if (app) {
    const auto reason = apps.skip_reason(*app);
    if (reason) say(*reason);
    return reason.has_value();
  }
  if (app.error().why != FocusUnknown::Why::NoCompositorIpc) {
    say(describe(app.error()));
  } else if (say_once_per_session("teskpick-record.no-focus-ipc")) {
    say("--ignore-app works under Hyprland and sway only: copies are recorded as usual on this "
        "desktop");
  }
  return false;
}

}  // namespace teskpick
