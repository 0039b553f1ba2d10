// teskpick-offer's command line: the entry's id, and the usual early exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offer_command_line.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

// Puts the program name in front, as argv has it, so each case lists only its own arguments. The
// vector is taken by value, so the insert changes this copy alone.
std::expected<OfferCli, OfferCommandLineExit> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "teskpick-offer");
  return parse_offer_command_line(args);
}

TEST(OfferCommandLine, ReadsTheEntrysId) {
  // "010" is read as decimal 10, not octal 8, and the last case is the largest value a signed
  // 64-bit id can hold.
  const std::pair<std::vector<std::string>, std::int64_t> cases[] = {
      {{"--entry", "42"}, 42},
      {{"--entry=7"}, 7},
      {{"--entry", "010"}, 10},
      {{"--entry", "9223372036854775807"}, 9223372036854775807},
  };
  for (const auto& [args, id] : cases) {
    const auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << args.back() << ": " << cli.error().text;
    EXPECT_EQ(cli->entry, id);
  }
}

// A usage error is a failure like any other, status 1: status 2 is the picker's sign to
// copy without data control.
TEST(OfferCommandLine, RefusesAnythingButOneId) {
  // Ids start at 1, so "0" is refused like "-3". 9223372036854775808 is one past the largest id
  // and has to fail, not wrap or clamp.
  const std::vector<std::string> cases[] = {
      {},
      {"--entry"},
      {"--entry", "0"},
      {"--entry", "-3"},
      {"--entry", "0x10"},
      {"--entry", "12abc"},
      {"--entry", "9223372036854775808"},
      {"--entry", "1", "--entry", "2"},
      {"--entry", "1", "extra"},
      {"--primary"},
  };
  for (const auto& args : cases) {
    const auto cli = parse(args);
    // Stops the test here on a value, since error() may be read only when there is none.
    ASSERT_FALSE(cli.has_value()) << testing::PrintToString(args);
    EXPECT_EQ(cli.error().status, 1) << testing::PrintToString(args);
    EXPECT_FALSE(cli.error().to_stdout);
    EXPECT_TRUE(cli.error().text.starts_with("teskpick-offer: ")) << cli.error().text;
    // The first newline is also the last character, so the message is one complete line. An empty
    // text would pass this alone, npos equalling size() - 1; the prefix check above rules that
    // out.
    EXPECT_EQ(cli.error().text.find('\n'), cli.error().text.size() - 1) << cli.error().text;
  }
}

TEST(OfferCommandLine, VersionAndHelpGoToStandardOutput) {
  const auto version = parse({"--version"});
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().status, 0);
  EXPECT_TRUE(version.error().to_stdout);
  EXPECT_EQ(version.error().text, "teskpick-offer " + std::string(kVersion) + "\n");

  const auto help = parse({"--help"});
  ASSERT_FALSE(help.has_value());
  EXPECT_EQ(help.error().status, 0);
  EXPECT_TRUE(help.error().to_stdout);
  // Only the option's usage is looked for, so the rest of the help can be reworded freely.
  EXPECT_NE(help.error().text.find("--entry ID"), std::string::npos) << help.error().text;
}

}  // namespace
}  // namespace teskpick
