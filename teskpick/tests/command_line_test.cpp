/*
 * Checks how an argument list becomes either a set of options or an early end that carries an exit
 * status, an output stream and the exact text to print. The parser is called directly on vectors
 * of strings, so each case compares the returned value or error. What it accepts goes on to a
 * second step, which decides whether a capture was asked for and whether its options are complete.
 * A separate function filters the raw argument list for the toolkit and does not use the parse
 * result. The tests share no state beyond a helper that puts a program path in front of the
 * options.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_help.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

// Takes the options by value, so the insertion changes a copy and the caller's table row stays
// intact for the failure messages.
std::vector<std::string> command(std::vector<std::string> options) {
  // The parser expects the program's name as first element; without this the first option would
  // stand in its place.
  options.insert(options.begin(), "/usr/bin/teskpick");
  return options;
}

using testing_help::kHelp;

TEST(ParseCommandLine, HelpOnStandardOutput) {
  // Help is answered even after other complete options. It must not stand where a value is due,
  // though: "--output --help" is a usage error in the table further down.
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--width", "5", "--help"}, {"--screenshot", "history", "-h"}}) {
    const auto parsed = parse_command_line(command(options));
    // An early end comes back as the error side even when its status is 0. ASSERT leaves the test
    // here, because error() may only be read when there is no value.
    ASSERT_FALSE(parsed.has_value()) << testing::PrintToString(options);
    EXPECT_EQ(parsed.error().status, 0);
    EXPECT_EQ(parsed.error().stream, OutputStream::Stdout);
    EXPECT_EQ(parsed.error().text, kHelp);
  }
}

TEST(ParseCommandLine, VersionOnStandardOutput) {
  // The last row has --screenshot without --output, a pair that screenshot_options refuses. The
  // version is still the answer, since parsing ends before that check.
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"--version"}, {"--resident", "--version"}, {"--screenshot", "history", "--version"}}) {
    const auto parsed = parse_command_line(command(options));
    ASSERT_FALSE(parsed.has_value()) << testing::PrintToString(options);
    EXPECT_EQ(parsed.error().status, 0);
    EXPECT_EQ(parsed.error().stream, OutputStream::Stdout);
    EXPECT_EQ(parsed.error().text, "teskpick " + std::string(kVersion) + "\n");
  }
}

TEST(ParseCommandLine, UsageLineNamesTheFileStartedAs) {
  // Passed without the helper, because the path itself is under test: the directory part
  // "./build/" is dropped and "teskpick-dev" remains.
  const auto parsed = parse_command_line({"./build/teskpick-dev", "--help"});
  ASSERT_FALSE(parsed.has_value());
  EXPECT_TRUE(parsed.error().text.starts_with("Usage: teskpick-dev [OPTIONS]\n"))
      << parsed.error().text;
}

TEST(ParseCommandLine, UsageErrorsGoToStandardErrorWithStatus2) {
  // Rejected numbers are repeated in the message exactly as given, so " 5" leaves two spaces after
  // the colon. The upper bound is the largest 32-bit unsigned value: 4294967296 is one too many,
  // while 4294967295 is among the accepted values below.
  const struct {
    std::vector<std::string> options;
    std::string message;  // the parser's first line
  } cases[] = {
      {{"--foo"}, "The following argument was not expected: --foo"},
      {{"-x"}, "The following argument was not expected: -x"},
      {{"history"}, "The following argument was not expected: history"},
      {{"--screenshot", "history", "--output", "a.png", "b.png"},
       "The following argument was not expected: b.png"},
      {{"--", "x"}, "The following arguments were not expected: x --"},
      {{"--width", "5", "--width", "6"}, "--width: At Most 1 required but received 2"},
      {{"--screenshot", "a", "--screenshot=b"}, "--screenshot: At Most 1 required but received 2"},
      {{"--output", "a", "--output", "a"}, "--output: At Most 1 required but received 2"},
      {{"--screenshot"}, "--screenshot: 1 required SCREENSHOT missing"},
      {{"--screenshot="}, "--screenshot: 1 required SCREENSHOT missing"},
      {{"--height"}, "--height: 1 required HEIGHT missing"},
      // An option is not taken as the value of the one before it.
      {{"--screenshot", "--output", "shot.png"}, "--screenshot: 1 required SCREENSHOT missing"},
      {{"--output", "--help"}, "--output: 1 required OUTPUT missing"},
      {{"--width", "--height", "5"}, "--width: 1 required WIDTH missing"},
      {{"--output", "--"}, "--output: 1 required OUTPUT missing"},
      {{"--width", "-5"}, "--width: -5 is not a decimal number from 0 to 4294967295"},
      {{"--width=-5"}, "--width: -5 is not a decimal number from 0 to 4294967295"},
      {{"--width", "1e3"}, "--width: 1e3 is not a decimal number from 0 to 4294967295"},
      {{"--width", "0x10"}, "--width: 0x10 is not a decimal number from 0 to 4294967295"},
      {{"--width", "0b1"}, "--width: 0b1 is not a decimal number from 0 to 4294967295"},
      {{"--width", "1_000"}, "--width: 1_000 is not a decimal number from 0 to 4294967295"},
      {{"--width", " 5"}, "--width:  5 is not a decimal number from 0 to 4294967295"},
      {{"--width", "5 "}, "--width: 5  is not a decimal number from 0 to 4294967295"},
      {{"--width", ""}, "--width:  is not a decimal number from 0 to 4294967295"},
      {{"--width", "4294967296"},
       "--width: 4294967296 is not a decimal number from 0 to 4294967295"},
      {{"--height", "99999999999999999999"},
       "--height: 99999999999999999999 is not a decimal number from 0 to 4294967295"},
      {{"--height", "+-5"}, "--height: +-5 is not a decimal number from 0 to 4294967295"},
      {{"--screenshot", "\xff"}, "--screenshot: the value is not valid UTF-8"},
      {{"--screenshot", "hist\xc0\xafory"}, "--screenshot: the value is not valid UTF-8"},
      {{"--screenshot", "\xed\xa0\x80"}, "--screenshot: the value is not valid UTF-8"},
      {{"--paste-keys"}, "--paste-keys: 1 required APP_ID=KEYS missing"},
      {{"--paste-keys", "--paste"}, "--paste-keys: 1 required APP_ID=KEYS missing"},
      {{"--paste-keys", "foot"},
       "--paste-keys: \"foot\" is not APP_ID=ctrl+v or APP_ID=ctrl+shift+v"},
      {{"--paste-keys", "foot=alt+v"},
       "--paste-keys: \"alt+v\" are not keys to paste with: ctrl+v or ctrl+shift+v"},
      {{"--paste-keys", "foot=ctrl+v", "kitty=ctrl+v"},
       "The following argument was not expected: kitty=ctrl+v"},
      // A resident picker has no capture to make.
      {{"--resident", "--screenshot", "history", "--output", "a.png"},
       "--resident excludes --screenshot"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(command(c.options));
    ASSERT_FALSE(parsed.has_value()) << testing::PrintToString(c.options);
    EXPECT_EQ(parsed.error().status, 2) << testing::PrintToString(c.options);
    EXPECT_EQ(parsed.error().stream, OutputStream::Stderr);
    // The whole text is compared, so a second message or a missing final newline would fail as
    // well.
    EXPECT_EQ(parsed.error().text, c.message + "\nRun with --help for more information.\n");
  }
}

TEST(ParseCommandLine, ResidentModeIsAskedFor) {
  // Without options the parse succeeds and resident mode stays off.
  EXPECT_FALSE(parse_command_line(command({}))->resident);
  const auto parsed = parse_command_line(command({"--resident"}));
  // The streamed text is evaluated only when the assertion fails, which is the only time error()
  // holds anything.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
  EXPECT_TRUE(parsed->resident);
  EXPECT_FALSE(parsed->screenshot.has_value());
}

TEST(ParseCommandLine, PasteAndTheKeysPerApplication) {
  const auto plain = parse_command_line(command({}));
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->paste);
  EXPECT_TRUE(plain->paste_keys.empty());

  // In the joined form the first "=" ends the option's name and the second divides application
  // from keys: "emacs" and "ctrl+shift+v". Unlike --width, this option may be repeated.
  const auto parsed = parse_command_line(command(
      {"--paste", "--paste-keys", "foot=ctrl+v", "--paste-keys=emacs=ctrl+shift+v", "--resident"}));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
  EXPECT_TRUE(parsed->paste);
  EXPECT_TRUE(parsed->resident);
  // The overrides keep the order of the command line. The extra parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(parsed->paste_keys, (std::vector<PasteKeysOverride>{{"foot", PasteKeys::CtrlV},
                                                                {"emacs", PasteKeys::CtrlShiftV}}));
}

// The toolkit reads the arguments too: the paste options are the program's alone.
TEST(ToolkitArguments, WithoutThePasteOptions) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(toolkit_arguments({"teskpick"}), Args{"teskpick"});
  // The separate form takes its value away with it and the joined form is a single element, so
  // five elements shrink to one.
  EXPECT_EQ(toolkit_arguments({"teskpick", "--paste", "--paste-keys", "foot=ctrl+v",
                               "--paste-keys=kitty=ctrl+v"}),
            Args{"teskpick"});
  EXPECT_EQ(toolkit_arguments({"teskpick", "--output", "shot.png", "--paste"}),
            (Args{"teskpick", "--output", "shot.png"}));
  // The first element is kept whatever it says; only the second is treated as an option.
  EXPECT_EQ(toolkit_arguments({"--paste", "--paste"}), Args{"--paste"}) << "the program's name";
  // An empty list has no name to keep and must come back empty.
  EXPECT_EQ(toolkit_arguments({}), Args{});
}

TEST(ParseCommandLine, AcceptedValues) {
  const struct {
    std::vector<std::string> options;
    // Absent and empty differ: --screenshot followed by "" gives an empty string, not nullopt,
    // whereas "--screenshot=" counts as a missing value in the error table.
    std::optional<std::string> screenshot;
    std::optional<std::string> output;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {{}, std::nullopt, std::nullopt, 1920, 1080},
      {{"--output", "shot.png"}, std::nullopt, "shot.png", 1920, 1080},
      {{"--screenshot", "history"}, "history", std::nullopt, 1920, 1080},
      {{"--screenshot=history", "--output=shot.png", "--width=2560", "--height", "1440"},
       "history",
       "shot.png",
       2560,
       1440},
      {{"--height", "0", "--width", "4294967295"}, std::nullopt, std::nullopt, 4294967295u, 0},
      // Decimal even with leading zeros, where CLI11 alone would read octal.
      {{"--width", "010", "--height", "+7"}, std::nullopt, std::nullopt, 10, 7},
      {{"--screenshot", "", "--output", "-"}, "", "-", 1920, 1080},
      {{"--screenshot", "h\xc3\xa9", "--output=-shot.png"}, "h\xc3\xa9", "-shot.png", 1920, 1080},
      {{"--output", "\xff\xfe.png"}, std::nullopt, "\xff\xfe.png", 1920, 1080},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(command(c.options));
    ASSERT_TRUE(parsed.has_value())
        << testing::PrintToString(c.options) << ": " << parsed.error().text;
    EXPECT_EQ(parsed->screenshot, c.screenshot) << testing::PrintToString(c.options);
    // The output is kept byte for byte, even when it is not valid UTF-8, which --screenshot would
    // refuse. Joined with "=", it may also begin with a dash.
    EXPECT_EQ(parsed->output, c.output) << testing::PrintToString(c.options);
    EXPECT_EQ(parsed->width, c.width) << testing::PrintToString(c.options);
    EXPECT_EQ(parsed->height, c.height) << testing::PrintToString(c.options);
  }
}

TEST(ParseCommandLine, ArgcArgvForm) {
  const char* const argv[] = {"teskpick", "--screenshot", "history", "--width", "800", nullptr};
  // The count is 5, which leaves out the closing null pointer.
  const auto parsed = parse_command_line(5, argv);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->screenshot, "history");
  EXPECT_EQ(parsed->width, 800u);
  // With a count of 0 nothing in the array may be read, although it still holds --screenshot.
  EXPECT_EQ(parse_command_line(0, argv)->screenshot, std::nullopt);
}

TEST(ScreenshotOptions, OnlyWithScreenshot) {
  for (const auto& options : std::vector<std::vector<std::string>>{
           {}, {"--output", "shot.png"}, {"--output", "shot.png", "--width", "1"}}) {
    const auto cli = parse_command_line(command(options));
    ASSERT_TRUE(cli.has_value());
    const auto request = screenshot_options(*cli);
    // The result has two layers: the outer one tells success from an error, the inner one whether
    // a capture was requested. An --output on its own is no error, just no request.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, std::nullopt) << testing::PrintToString(options);
  }
}

TEST(ScreenshotOptions, ScreenshotWithoutOutputEndsWithStatus1) {
  const auto cli = parse_command_line(command({"--screenshot", "history", "--width", "5"}));
  ASSERT_TRUE(cli.has_value());
  const auto request = screenshot_options(*cli);
  ASSERT_FALSE(request.has_value());
  // Status 1 sets this apart from the parser's usage errors, which end with 2; the parse itself
  // succeeded.
  EXPECT_EQ(request.error().status, 1);
  EXPECT_EQ(request.error().stream, OutputStream::Stderr);
  EXPECT_EQ(request.error().text, "teskpick: --screenshot requires --output\n");
}

TEST(ScreenshotOptions, CarriesTheValues) {
  const struct {
    std::vector<std::string> options;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {{"--screenshot", "history", "--output", "shot.png"}, 1920, 1080},
      {{"--output", "shot.png", "--screenshot", "history", "--width", "2560", "--height", "1440"},
       2560,
       1440},
  };
  for (const auto& c : cases) {
    const auto cli = parse_command_line(command(c.options));
    ASSERT_TRUE(cli.has_value());
    const auto request = screenshot_options(*cli);
    // Both layers must be filled before the double dereference below.
    ASSERT_TRUE(request.has_value() && request->has_value()) << testing::PrintToString(c.options);
    EXPECT_EQ((*request)->view, "history");
    EXPECT_EQ((*request)->output, "shot.png");
    EXPECT_EQ((*request)->width, c.width);
    EXPECT_EQ((*request)->height, c.height);
  }
  // The view is checked later, by the capture.
  const auto other = screenshot_options(
      *parse_command_line(command({"--screenshot", "anything", "--output", "x.png"})));
  // An unknown view name passes through unchanged, so success here does not mean that the view
  // exists.
  ASSERT_TRUE(other.has_value() && other->has_value());
  EXPECT_EQ((*other)->view, "anything");
}

}  // namespace
}  // namespace teskpick
