#include "watch/watcher.hpp"

#include <signal.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <format>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "watch/data_control.hpp"
#include "watch/selection_recording.hpp"
#include "watch/watch_lock.hpp"
#include "watch/watch_loop.hpp"

namespace teskpick {
namespace {

struct DisplayDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using Display = std::unique_ptr<wl_display, DisplayDisconnect>;

// The retries of copies that wait for a locked history, and the end of the data device.
class WatchWork final : public LoopWork {
 public:
  WatchWork(SelectionRecording& recording, const DataControl& control)
      : recording_(recording), control_(control) {}
  std::optional<Deadline> due() const override { return recording_.retry_due(); }
  void run_due() override { recording_.retry(); }
  bool done() const override { return control_.finished(); }

 private:
  SelectionRecording& recording_;
  const DataControl& control_;
};

std::string missing_line(DataControlMissing missing) {
  switch (missing) {
    case DataControlMissing::NoManager:
      // wl-paste --watch needs the same protocol, so there is no other way to point at.
      return "the compositor offers no clipboard data control (ext-data-control-v1 or "
             "wlr-data-control-unstable-v1), which watching the clipboard needs";
    case DataControlMissing::NoSeat:
      return "the compositor offers no seat, so there is no clipboard to watch";
    case DataControlMissing::DisplayGone:
      break;
  }
  return "the Wayland display went away";
}

std::string end_line(WatchEnd end) {
  return end == WatchEnd::Done ? "the compositor ended its clipboard data control for the seat"
                               : "the Wayland display went away";
}

// The locks of every selection watched; the error is the line to show.
std::expected<std::vector<WatchLock>, std::string> take_locks(const std::string& display,
                                                              bool primary) {
  std::vector<WatchedSelection> selections{WatchedSelection::Clipboard};
  if (primary) selections.push_back(WatchedSelection::Primary);
  std::vector<WatchLock> locks;
  for (const WatchedSelection selection : selections) {
    const auto path = watch_lock_path(std::getenv("XDG_RUNTIME_DIR"), display, selection);
    if (!path) {
      return std::unexpected(
          "XDG_RUNTIME_DIR is not an absolute path: the watcher has nowhere to keep its lock");
    }
    auto lock = WatchLock::take(*path, display, selection);
    if (!lock) return std::unexpected(lock.error());
    locks.push_back(std::move(*lock));
  }
  return locks;
}

WatchSettings watch_settings(const RecordCli& cli, const Screens& screens) {
  WatchSettings settings;
  settings.max_items = cli.max_items;
  settings.max_text_bytes = cli.max_text_bytes;
  settings.max_age = cli.max_age;
  settings.forget_cleared = cli.forget_cleared;
  settings.screens = &screens;
  return settings;
}

}  // namespace

int run_watcher(const RecordCli& cli, const Screens& screens) {
  const WatchWorld world = real_world();
  // Before anything else: from here on, an ending signal waits for the loop.
  auto signals = take_ending_signals();
  if (!signals) {
    world.say(
        std::format("cannot watch for the ending signals: {}", std::strerror(signals.error())));
    return 1;
  }
  // The lines go to standard error, which may be a pipe whose reader has gone: a write to
  // it must not end the watch.
  ::signal(SIGPIPE, SIG_IGN);

  const Display display(wl_display_connect(nullptr));
  if (!display) {
    world.say("cannot connect to the Wayland display");
    return 1;
  }
  const std::string name = display_name(std::getenv("WAYLAND_DISPLAY"));
  const auto locks = take_locks(name, cli.primary);
  if (!locks) {
    world.say(locks.error());
    return 1;
  }

  SelectionRecording recording(watch_settings(cli, screens), world);
  auto control = DataControl::bind(display.get(), cli.primary,
                                   [&](WatchedSelection selection, OfferedCopy* offer) {
                                     if (offer != nullptr) {
                                       recording.selected(selection, *offer);
                                     } else {
                                       recording.cleared(selection);
                                     }
                                   });
  if (!control) {
    world.say(missing_line(control.error()));
    return 1;
  }
  if (cli.primary && !(*control)->reports_primary()) {
    world.say(std::format(
        "the compositor's {} (version 1) gives no primary selection: only the clipboard is "
        "recorded",
        (*control)->protocol()));
  }

  WatchWork work(recording, **control);
  const WatchEnd end = run_watch_loop(display.get(), signals->get(), work);
  recording.finish();
  if (end == WatchEnd::Signalled) return 0;
  world.say(end_line(end));
  return 1;
}

}  // namespace teskpick
