// Program entry: `wl-paste --watch teskpick-record` runs it once per clipboard change,
// with the new content on standard input and its state in CLIPBOARD_STATE. A skipped
// capture is a success, with one line on standard error when it deserves a word; a
// failure is one line on standard error and status 1. While recording is paused every
// capture is skipped without a word. `--clear` empties the history instead and reports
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

#include "clipboard_state.hpp"
#include "history_clearing.hpp"
#include "pause_command.hpp"
#include "record_command_line.hpp"
#include "recorder.hpp"
#include "recording_pause.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  auto cli = teskpick::parse_record_command_line(std::vector<std::string>(argv, argv + argc));
  if (!cli) {
    std::fputs(cli.error().text.c_str(), cli.error().to_stdout ? stdout : stderr);
    return cli.error().status;
  }
  if (cli->clear) return clear(cli->with_pinned);
  if (cli->pause_command != teskpick::PauseCommand::None) return pause_command(*cli);
  // A bad pattern is a usage error, found before anything is read or written.
  std::optional<teskpick::TextScreen> screen;
  if (!cli->ignore_text.empty() || cli->ignore_secrets) {
    auto made = teskpick::TextScreen::make(cli->ignore_text, cli->ignore_secrets);
    if (!made) {
      std::fprintf(stderr, "teskpick-record: %s\n", made.error().c_str());
      return 2;
    }
    screen = std::move(*made);
  }
  // Read to the end even when it is dropped: the program that serves the clipboard
  // writes into this pipe, and one whose reader vanished may fail or be ended by the
  // broken pipe.
  auto bytes = read_standard_input();
  if (!bytes) return fail(bytes.error());
  if (!teskpick::clipboard_holds_data(clipboard_state())) return 0;
  const std::int64_t now = seconds_since_epoch();
  if (recording_paused(now)) return 0;
  auto recorded =
      teskpick::record_clipboard(*bytes, {now, cli->max_items, std::nullopt, cli->max_text_bytes,
                                          cli->max_age, screen ? &*screen : nullptr});
  if (!recorded) return fail(recorded.error());
  if (!recorded->skip_reason.empty()) {
    std::fprintf(stderr, "teskpick-record: %s\n", recorded->skip_reason.c_str());
  }
  return 0;
}
