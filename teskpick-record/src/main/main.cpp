// Program entry: `wl-paste --watch teskpick-record` runs it once per clipboard change,
// with the new content on standard input and its state in CLIPBOARD_STATE. A skipped
// capture is a success, with one line on standard error when it deserves a word; a
// failure is one line on standard error and status 1. While recording is paused every
// capture is skipped without a word. With --forget-cleared, a clearing of the clipboard
// removes the entry it held. `--watch` makes it a long-running client of the display that
// watches the clipboard itself (watcher.hpp). `--clear` empties the history instead and
// reports how many entries went; `--pause`, `--resume` and `--status` handle the pause.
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

#include "cleared_entry.hpp"
#include "clipboard_state.hpp"
#include "copy_rules.hpp"
#include "history_clearing.hpp"
#include "pause_command.hpp"
#include "record_command_line.hpp"
#include "recorder.hpp"
#include "watch/watcher.hpp"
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

void say(std::string_view line) {
  std::fprintf(stderr, "teskpick-record: %.*s\n", static_cast<int>(line.size()), line.data());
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

// What one capture leaves: the run's status, and the hash of the entry now on top for the
// clipboard's content when this run recorded it.
struct Capture {
  int status = 0;
  std::optional<std::string> recorded_hash;
};

Capture capture(const teskpick::RecordCli& cli, const teskpick::Screens& screens,
                const std::string& bytes, std::int64_t now) {
  if (!teskpick::clipboard_holds_data(clipboard_state())) return {};
  if (teskpick::recording_paused(now)) return {};
  if (!screens.apps.empty() && teskpick::from_ignored_app(screens.apps, say)) return {};
  auto recorded = teskpick::record_clipboard(
      bytes,
      {now, cli.max_items, std::nullopt, cli.max_text_bytes, cli.max_age, screens.text_screen()});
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
  const auto screens = teskpick::make_screens(*cli);
  if (!screens) {
    std::fprintf(stderr, "teskpick-record: %s\n", screens.error().c_str());
    return 2;
  }
  if (cli->watch) return teskpick::run_watcher(*cli, *screens);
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
