// The recorder's command line: `--max-items N`, `--max-text-bytes N`, `--max-age
// DURATION`, `--ignore-app PATTERN`, `--ignore-text PATTERN`, `--ignore-text-file FILE`,
// `--ignore-secrets`, `--forget-cleared [DURATION]`, `--watch` with `--primary`, `--clear`
// with `--with-pinned`, `--pause [DURATION]`, `--resume`, `--status`, `--version` and
// `--help`. Nothing here prints or exits; main writes an early exit's text to its stream
// and ends with its status.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace teskpick {

// Beyond this a text is not kept: the picker lowers every entry's text afresh on every
// keystroke, so a few such entries slow typing down and cost hundreds of megabytes.
inline constexpr std::int64_t kDefaultMaxTextBytes = 5 * 1024 * 1024;

// What a run does instead of recording, when it is not a --clear.
enum class PauseCommand {
  None,
  Pause,   // --pause [DURATION]
  Resume,  // --resume
  Status,  // --status
};

struct RecordCli {
  std::int64_t max_items = 750;                        // unpinned entries; at least 1
  std::int64_t max_text_bytes = kDefaultMaxTextBytes;  // at least 1
  std::optional<std::int64_t> max_age;                 // seconds: older unpinned entries go
  bool clear = false;                                  // empty the history instead of recording
  bool with_pinned = false;                            // clearing takes the pinned entries too
  std::vector<std::string> ignore_app;   // ICU patterns for the focused application's id
  std::vector<std::string> ignore_text;  // ICU patterns; a text in which one is found is skipped
  // Files of more such patterns, one a line, read when the screens are made.
  std::vector<std::string> ignore_text_files;
  bool ignore_secrets = false;  // skip texts holding a secret of unmistakable form
  // --forget-cleared: seconds within which the entry a clearing of the clipboard took is
  // forgotten; none without the option.
  std::optional<std::int64_t> forget_cleared;
  // --watch: the recorder watches the display's clipboard itself instead of recording one
  // copy from standard input; --primary: the primary selection as well.
  bool watch = false;
  bool primary = false;
  PauseCommand pause_command = PauseCommand::None;
  std::optional<std::int64_t> pause_for;  // seconds; none with --pause: until --resume
};

struct CommandLineExit {
  int status = 0;          // 0 for --help and --version, 2 for a usage error
  bool to_stdout = false;  // help and version go to standard output, errors to standard error
  std::string text;        // complete, line breaks included
};

// `args` is the whole command line, program name first.
std::expected<RecordCli, CommandLineExit> parse_record_command_line(
    const std::vector<std::string>& args);

}  // namespace teskpick
