#include "copy_rules.hpp"

#include <cstdlib>

#include "focused_app.hpp"
#include "recording_pause.hpp"
#include "small_file.hpp"

namespace teskpick {

std::expected<Screens, std::string> make_screens(const RecordCli& cli) {
  auto apps = AppScreen::make(cli.ignore_app);
  if (!apps) return std::unexpected(apps.error());
  Screens screens{std::move(*apps), std::nullopt};
  if (!cli.ignore_text.empty() || cli.ignore_secrets) {
    auto text = TextScreen::make(cli.ignore_text, cli.ignore_secrets);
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
