// The recorder's command line, program name first, with the arguments cut from the input
// at NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "record_command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = fuzz_support::split_at_nul(fuzz_support::bytes_of(data, size));
  const auto cli = teskpick::parse_record_command_line(args);
  if (!cli) {
    // Help on standard output with status 0, a usage error on standard error with 2;
    // either way a complete text.
    const auto& exit = cli.error();
    FUZZ_CHECK((exit.status == 0 && exit.to_stdout) || (exit.status == 2 && !exit.to_stdout));
    FUZZ_CHECK(exit.text.size() > 1 && exit.text.ends_with('\n'));
    return 0;
  }
  FUZZ_CHECK(cli->max_items >= 1 && cli->max_text_bytes >= 1);
  // An option not given keeps its default, and clearing takes no limit.
  FUZZ_CHECK(fuzz_support::any_starts_with(args, "--max-items") || cli->max_items == 750);
  FUZZ_CHECK(fuzz_support::any_starts_with(args, "--max-text-bytes") ||
             cli->max_text_bytes == teskpick::kDefaultMaxTextBytes);
  FUZZ_CHECK(!cli->clear ||
             (fuzz_support::any_starts_with(args, "--clear") && cli->max_items == 750 &&
              cli->max_text_bytes == teskpick::kDefaultMaxTextBytes));
  return 0;
}
