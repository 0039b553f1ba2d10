// Running an outside command to its end with captured output, optional input and a time
// limit, in the C locale so that its messages are not translated.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace teskpick {

struct CommandOutput {
  std::string stdout;    // empty when the command's output was not valid UTF-8
  std::string stderr;    // likewise
  bool success = false;  // exited by itself, with status 0, within the limit
};

// `program` is looked up through PATH and gets this process's environment with LC_ALL
// and LANG set to "C". Without `input` its standard input is the null device. A command
// still running at `limit` is killed with SIGKILL and reaped. A command that cannot be
// started gives an unsuccessful, empty result; nothing is reported.
CommandOutput run_with_timeout(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input,
                               std::chrono::nanoseconds limit);

}  // namespace teskpick
