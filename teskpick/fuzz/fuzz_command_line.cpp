// The picker's command line, program name first, with the arguments cut from the input at
// NUL bytes; then the screenshot request derived from it, as main does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "fuzz_support.hpp"
#include "utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using teskpick::OutputStream;
  const auto args = fuzz_support::split_at_nul(fuzz_support::bytes_of(data, size));
  const auto cli = teskpick::parse_command_line(args);
  if (!cli) {
    // Help on standard output with status 0, a usage error on standard error with 2;
    // either way a complete text.
    const auto& exit = cli.error();
    FUZZ_CHECK((exit.status == 0 && exit.stream == OutputStream::Stdout) ||
               (exit.status == 2 && exit.stream == OutputStream::Stderr));
    FUZZ_CHECK(exit.text.size() > 1 && exit.text.ends_with('\n'));
    return 0;
  }

  FUZZ_CHECK(!cli->screenshot || tesk::is_valid_utf8(*cli->screenshot));
  // A size not given keeps its default.
  FUZZ_CHECK(fuzz_support::any_starts_with(args, "--width") || cli->width == 1920);
  FUZZ_CHECK(fuzz_support::any_starts_with(args, "--height") || cli->height == 1080);
  const auto screenshot = teskpick::screenshot_options(*cli);
  if (!screenshot) {
    FUZZ_CHECK(cli->screenshot && !cli->output);
    FUZZ_CHECK(screenshot.error().status == 1);
    FUZZ_CHECK(screenshot.error().text == "teskpick: --screenshot requires --output\n");
  } else if (*screenshot) {
    FUZZ_CHECK(cli->screenshot && cli->output);
    FUZZ_CHECK((*screenshot)->view == *cli->screenshot && (*screenshot)->output == *cli->output);
    FUZZ_CHECK((*screenshot)->width == cli->width && (*screenshot)->height == cli->height);
  } else {
    FUZZ_CHECK(!cli->screenshot);
  }
  return 0;
}
