// The recorder's options and the clipboard states it records.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clipboard_state.hpp"
#include "record_command_line.hpp"

namespace teskpick {
namespace {

std::expected<RecordCli, CommandLineExit> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "teskpick-record");
  return parse_record_command_line(args);
}

TEST(RecordCommandLine, ReadsTheItemLimit) {
  const std::pair<std::vector<std::string>, std::int64_t> cases[] = {
      {{}, 750},
      {{"--max-items", "5"}, 5},
      {{"--max-items=1"}, 1},
      {{"--max-items", "010"}, 10},
      {{"--max-items", "9223372036854775807"}, 9223372036854775807},
  };
  for (const auto& [args, want] : cases) {
    auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << cli.error().text;
    EXPECT_EQ(cli->max_items, want);
  }
}

TEST(RecordCommandLine, RefusesWhatIsNotALimit) {
  const std::vector<std::string> cases[] = {
      {"--max-items", "0"},
      {"--max-items", "-1"},
      {"--max-items", "0x10"},
      {"--max-items", "1e3"},
      {"--max-items", " 5"},
      {"--max-items", ""},
      {"--max-items", "9223372036854775808"},
      {"--max-items"},
      {"--unknown"},
      {"stray"},
  };
  for (const auto& args : cases) {
    auto cli = parse(args);
    ASSERT_FALSE(cli.has_value()) << args.back();
    EXPECT_EQ(cli.error().status, 2);
    EXPECT_FALSE(cli.error().to_stdout);
    EXPECT_TRUE(cli.error().text.starts_with("teskpick-record: ")) << cli.error().text;
    EXPECT_TRUE(cli.error().text.ends_with("\n"));
    EXPECT_EQ(cli.error().text.find('\n'), cli.error().text.size() - 1) << "one line";
  }
}

TEST(RecordCommandLine, ClearStandsAlone) {
  EXPECT_FALSE(parse({})->clear);
  auto cli = parse({"--clear"});
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  EXPECT_TRUE(cli->clear);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--clear", "--max-items", "5"},
        std::vector<std::string>{"--max-items=5", "--clear"}}) {
    auto refused = parse(args);
    ASSERT_FALSE(refused.has_value()) << args.front();
    EXPECT_EQ(refused.error().status, 2);
    EXPECT_TRUE(refused.error().text.starts_with("teskpick-record: ")) << refused.error().text;
    EXPECT_EQ(refused.error().text.find('\n'), refused.error().text.size() - 1) << "one line";
  }
}

TEST(RecordCommandLine, HelpShowsTheWatchLineAndTheOption) {
  auto cli = parse({"--help"});
  ASSERT_FALSE(cli.has_value());
  EXPECT_EQ(cli.error().status, 0);
  EXPECT_TRUE(cli.error().to_stdout);
  EXPECT_NE(cli.error().text.find("wl-paste --watch teskpick-record"), std::string::npos);
  EXPECT_NE(cli.error().text.find("--max-items"), std::string::npos);
  EXPECT_NE(cli.error().text.find("750"), std::string::npos) << cli.error().text;
  EXPECT_NE(cli.error().text.find("--clear"), std::string::npos);
}

TEST(ClipboardState, OnlyDataIsRecorded) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, true}, {"data", true}, {"a-future-state", true},
      {"sensitive", false}, {"nil", false}, {"clear", false},
  };
  for (const auto& [state, want] : cases) {
    EXPECT_EQ(clipboard_holds_data(state), want) << state.value_or("(unset)");
  }
}

}  // namespace
}  // namespace teskpick
