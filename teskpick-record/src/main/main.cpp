// Program entry: `wl-paste --watch teskpick-record` runs it once per clipboard change,
// with the new content on standard input and its state in CLIPBOARD_STATE. A skipped
// capture is a success, with one line on standard error when it deserves a word; a
// failure is one line on standard error and status 1. `--clear` empties the history
// instead and reports how many entries went.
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
#include "record_command_line.hpp"
#include "recorder.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  auto cli = teskpick::parse_record_command_line(std::vector<std::string>(argv, argv + argc));
  if (!cli) {
    std::fputs(cli.error().text.c_str(), cli.error().to_stdout ? stdout : stderr);
    return cli.error().status;
  }
  if (cli->clear) return clear(cli->with_pinned);
  // Read to the end even when it is dropped: the program that serves the clipboard
  // writes into this pipe, and one whose reader vanished may fail or be ended by the
  // broken pipe.
  auto bytes = read_standard_input();
  if (!bytes) return fail(bytes.error());
  if (!teskpick::clipboard_holds_data(clipboard_state())) return 0;
  auto recorded = teskpick::record_clipboard(
      *bytes,
      {seconds_since_epoch(), cli->max_items, std::nullopt, cli->max_text_bytes, cli->max_age});
  if (!recorded) return fail(recorded.error());
  if (!recorded->skip_reason.empty()) {
    std::fprintf(stderr, "teskpick-record: %s\n", recorded->skip_reason.c_str());
  }
  return 0;
}
