// Program entry: `wl-paste --watch teskpick-record` runs it once per clipboard change,
// with the new content on standard input and its state in CLIPBOARD_STATE. A skipped
// capture is a success, with one line on standard error when it deserves a word; a
// failure is one line on standard error and status 1. While recording is paused every
// capture is skipped without a word. With --forget-cleared, a clearing of the clipboard
// removes the entry it held. `--clear` empties the history instead and reports
// how many entries went; `--pause`, `--resume` and `--status` handle the pause.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app_screen.hpp"
#include "cleared_entry.hpp"
#include "clipboard_state.hpp"
#include "focused_app.hpp"
#include "history_clearing.hpp"
#include "pause_command.hpp"
#include "record_command_line.hpp"
#include "recorder.hpp"
#include "recording_pause.hpp"
#include "small_file.hpp"
#include "text_screen.hpp"
#include "whole_stream.hpp"

namespace {

std::expected<std::string, teskpick::RecordFailure> read_standard_input() {
  auto bytes = teskpick::read_to_end(STDIN_FILENO);
  if (!bytes) {
    return std::unexpected(teskpick::RecordFailure{"cannot read standard input: " +
                                                   std::generic_category().message(bytes.error())});
  }
  return std::move(*bytes);
}

std::optional<std::string_view> clipboard_state() {
  const char* state = std::getenv("CLIPBOARD_STATE");
  return state ? std::optional<std::string_view>(state) : std::nullopt;
}

std::int64_t seconds_since_epoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int fail(const teskpick::RecordFailure& failure) {
  std::fprintf(stderr, "teskpick-record: %s\n", failure.message.c_str());
  return 1;
}

// Standard input is not read: someone typing the command in a terminal would wait for
// nothing.
int clear(bool with_pinned) {
  auto cleared = teskpick::clear_history(with_pinned);
  if (!cleared) return fail(cleared.error());
  const std::string message = teskpick::cleared_message(*cleared);
  if (std::fputs(message.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    return fail({"the history was cleared, but saying so on standard output failed"});
  }
  return 0;
}

int pause_command(const teskpick::RecordCli& cli) {
  const auto result = teskpick::run_pause_command(
      cli.pause_command, cli.pause_for, std::getenv("XDG_RUNTIME_DIR"), seconds_since_epoch());
  if (result.status != 0) {
    std::fputs(result.err.c_str(), stderr);
    return result.status;
  }
  if (std::fputs(result.out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    return fail({"saying so on standard output failed"});
  }
  return 0;
}

bool recording_paused(std::int64_t now) {
  const auto path = teskpick::pause_file_path(std::getenv("XDG_RUNTIME_DIR"));
  return path && teskpick::read_pause(*path, now);
}

// What --ignore-app, --ignore-text and --ignore-secrets keep out.
struct Screens {
  teskpick::AppScreen apps;
  std::optional<teskpick::TextScreen> text;
};

// A bad pattern is a usage error, found before anything is read or written.
std::expected<Screens, std::string> make_screens(const teskpick::RecordCli& cli) {
  auto apps = teskpick::AppScreen::make(cli.ignore_app);
  if (!apps) return std::unexpected(apps.error());
  Screens screens{std::move(*apps), std::nullopt};
  if (!cli.ignore_text.empty() || cli.ignore_secrets) {
    auto text = teskpick::TextScreen::make(cli.ignore_text, cli.ignore_secrets);
    if (!text) return std::unexpected(text.error());
    screens.text = std::move(*text);
  }
  return screens;
}

// What one capture leaves: the run's status, and the hash of the entry now on top for the
// clipboard's content when this run recorded it.
struct Capture {
  int status = 0;
  std::optional<std::string> recorded_hash;
};

// Whether the copy comes from an application that --ignore-app keeps out, saying why on
// standard error. A compositor that cannot be asked keeps nothing out, with a word: once a
// session where no compositor IPC exists at all, at each copy where it did not answer.
bool from_ignored_app(const teskpick::AppScreen& apps) {
  const auto app = teskpick::focused_app();
  if (app) {
    const auto reason = apps.skip_reason(*app);
    if (reason) std::fprintf(stderr, "teskpick-record: %s\n", reason->c_str());
    return reason.has_value();
  }
  if (app.error() == teskpick::FocusUnknown::NoAnswer) {
    std::fputs(
        "teskpick-record: --ignore-app: the compositor did not say which application has "
        "the focus; this copy is recorded as usual\n",
        stderr);
  } else if (teskpick::say_once_per_session("teskpick-record.no-focus-ipc")) {
    std::fputs(
        "teskpick-record: --ignore-app works under Hyprland and sway only: copies are "
        "recorded as usual on this desktop\n",
        stderr);
  }
  return false;
}

Capture capture(const teskpick::RecordCli& cli, const Screens& screens, const std::string& bytes,
                std::int64_t now) {
  if (!teskpick::clipboard_holds_data(clipboard_state())) return {};
  if (recording_paused(now)) return {};
  if (!screens.apps.empty() && from_ignored_app(screens.apps)) return {};
  const teskpick::TextScreen* screen = screens.text ? &*screens.text : nullptr;
  auto recorded = teskpick::record_clipboard(
      bytes, {now, cli.max_items, std::nullopt, cli.max_text_bytes, cli.max_age, screen});
  if (!recorded) return {fail(recorded.error()), std::nullopt};
  if (!recorded->skip_reason.empty()) {
    std::fprintf(stderr, "teskpick-record: %s\n", recorded->skip_reason.c_str());
  }
  if (recorded->kind != teskpick::RecordOutcome::Recorded) return {};
  return {0, std::move(recorded->content_hash)};
}

int forget(const std::string& note, std::int64_t now, std::int64_t within) {
  auto forgotten = teskpick::forget_cleared_entry(note, now, within);
  if (!forgotten) return fail(forgotten.error());
  if (*forgotten) {
    std::fputs(
        "teskpick-record: removed the entry that the clipboard was cleared of "
        "(--forget-cleared)\n",
        stderr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto cli = teskpick::parse_record_command_line(std::vector<std::string>(argv, argv + argc));
  if (!cli) {
    std::fputs(cli.error().text.c_str(), cli.error().to_stdout ? stdout : stderr);
    return cli.error().status;
  }
  if (cli->clear) return clear(cli->with_pinned);
  if (cli->pause_command != teskpick::PauseCommand::None) return pause_command(*cli);
  const auto screens = make_screens(*cli);
  if (!screens) {
    std::fprintf(stderr, "teskpick-record: %s\n", screens.error().c_str());
    return 2;
  }
  // Read to the end even when it is dropped: the program that serves the clipboard
  // writes into this pipe, and one whose reader vanished may fail or be ended by the
  // broken pipe.
  auto bytes = read_standard_input();
  if (!bytes) return fail(bytes.error());
  const std::int64_t now = seconds_since_epoch();
  if (!cli->forget_cleared) return capture(*cli, *screens, *bytes, now).status;

  const auto note = teskpick::last_recorded_path(std::getenv("XDG_RUNTIME_DIR"));
  if (clipboard_state() == "clear") return note ? forget(*note, now, *cli->forget_cleared) : 0;
  const Capture captured = capture(*cli, *screens, *bytes, now);
  if (note) {
    if (auto noted = teskpick::note_last_recorded(*note, captured.recorded_hash); !noted) {
      std::fprintf(stderr, "teskpick-record: %s\n", noted.error().c_str());
    }
  }
  return captured.status;
}
