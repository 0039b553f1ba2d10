// teskpick-offer's command line: `--entry ID`, `--version` and `--help`. Nothing here
// prints or exits; main writes an early exit's text to its stream and ends with its
// status.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace teskpick {

struct OfferCli {
  std::int64_t entry = 0;  // the history entry's id
};

struct OfferCommandLineExit {
  // 0 for --help and --version; 1 for a usage error, which is a failure like any other
  // here: 2 tells the picker that the compositor lacks data control.
  int status = 0;
  bool to_stdout = false;  // help and version go to standard output, errors to standard error
  std::string text;        // complete, line breaks included
};

// `args` is the whole command line, program name first.
std::expected<OfferCli, OfferCommandLineExit> parse_offer_command_line(
    const std::vector<std::string>& args);

}  // namespace teskpick
