// The command line: four long options serving screenshot mode, --resident, the two that
// make picking paste, --version, and the check that turns them into a screenshot request. Nothing
// here prints or exits; the caller writes the text of an early exit to its stream and ends the
// process with its status.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "paste_chord_choice.hpp"

namespace teskpick {

struct Cli {
  std::optional<std::string> screenshot;  // valid UTF-8
  std::optional<std::filesystem::path> output;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  bool resident = false;                      // stay running, hidden, and show when `teskpick` runs
  bool paste = false;                         // Return and a click paste, Shift only copies
  std::vector<PasteKeysOverride> paste_keys;  // in the order given
};

// The request for screenshot mode; its presence is what makes a run a screenshot run.
struct ScreenshotOptions {
  std::string view;  // not checked here: the capture knows the views
  std::filesystem::path output;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
};

enum class OutputStream { Stdout, Stderr };

// The run ends before anything else happens: write `text` (complete, line breaks
// included) to `stream`, then exit with `status`.
struct EarlyExit {
  int status = 0;
  OutputStream stream = OutputStream::Stderr;
  std::string text;
};

// `args` is the whole command line, program name first; the help's usage line names the
// file the program was started as. Help and the version give status 0 on standard output, every
// usage error status 2 with the parser's message on standard error.
std::expected<Cli, EarlyExit> parse_command_line(const std::vector<std::string>& args);
std::expected<Cli, EarlyExit> parse_command_line(int argc, const char* const* argv);

// The command line without --paste and --paste-keys (with its value), for the toolkit,
// which reads the program's arguments too and knows nothing of them. Everything else is
// left in place, the program's name first.
std::vector<std::string> toolkit_arguments(const std::vector<std::string>& args);

// None without --screenshot (--output, --width and --height alone have no effect);
// --screenshot without --output is an early exit with status 1.
std::expected<std::optional<ScreenshotOptions>, EarlyExit> screenshot_options(const Cli& cli);

}  // namespace teskpick
