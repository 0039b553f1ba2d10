// The recorder's options and the clipboard states it records.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clipboard_state.hpp"
#include "record_command_line.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

std::expected<RecordCli, CommandLineExit> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "teskpick-record");
  return parse_record_command_line(args);
}

TEST(RecordCommandLine, ReadsTheLimits) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t max_items;
    std::int64_t max_text_bytes;
  };
  const Case cases[] = {
      {{}, 750, 5242880},
      {{"--max-items", "5"}, 5, 5242880},
      {{"--max-items=1"}, 1, 5242880},
      {{"--max-items", "010"}, 10, 5242880},
      {{"--max-items", "9223372036854775807"}, 9223372036854775807, 5242880},
      {{"--max-text-bytes", "1"}, 750, 1},
      {{"--max-text-bytes=1048576", "--max-items", "3"}, 3, 1048576},
  };
  for (const auto& [args, max_items, max_text_bytes] : cases) {
    auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << cli.error().text;
    EXPECT_EQ(cli->max_items, max_items);
    EXPECT_EQ(cli->max_text_bytes, max_text_bytes);
  }
}

// How long unpinned entries live, as people write it.
TEST(RecordCommandLine, ReadsTheMaximumAge) {
  EXPECT_EQ(parse({})->max_age, std::nullopt);
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1s", 1},      {"90s", 90},     {"30m", 1800},    {"12h", 43200},
      {"7d", 604800}, {"2w", 1209600}, {"007d", 604800}, {"15250284452471w", 9223372036854460800},
  };
  for (const auto& [text, seconds] : cases) {
    auto cli = parse({"--max-age", text});
    ASSERT_TRUE(cli.has_value()) << text << ": " << cli.error().text;
    EXPECT_EQ(cli->max_age, seconds) << text;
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
      {"--max-text-bytes", "0"},
      {"--max-text-bytes", "5M"},
      {"--max-text-bytes", "-5"},
      {"--max-text-bytes"},
      {"--max-age", "7"},
      {"--max-age", "d"},
      {"--max-age", "7x"},
      {"--max-age", "7D"},
      {"--max-age", "0d"},
      {"--max-age", "-1d"},
      {"--max-age", "+1d"},
      {"--max-age", "1.5h"},
      {"--max-age", " 7d"},
      {"--max-age", "7d "},
      {"--max-age", "1d12h"},
      {"--max-age", "15250284452472w"},
      {"--max-age", ""},
      {"--max-age"},
      {"--with-pinned"},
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
  EXPECT_FALSE(cli->with_pinned);
  auto everything = parse({"--with-pinned", "--clear"});
  ASSERT_TRUE(everything.has_value()) << everything.error().text;
  EXPECT_TRUE(everything->clear && everything->with_pinned);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--clear", "--max-items", "5"},
        std::vector<std::string>{"--max-items=5", "--clear"},
        std::vector<std::string>{"--clear", "--max-text-bytes", "5"},
        std::vector<std::string>{"--clear", "--max-age", "7d"}}) {
    auto refused = parse(args);
    ASSERT_FALSE(refused.has_value()) << args.front();
    EXPECT_EQ(refused.error().status, 2);
    EXPECT_TRUE(refused.error().text.starts_with("teskpick-record: ")) << refused.error().text;
    EXPECT_EQ(refused.error().text.find('\n'), refused.error().text.size() - 1) << "one line";
  }
}

TEST(RecordCommandLine, ReadsTheTextPatternsInTheirOrder) {
  auto cli = parse({"--ignore-text", "^otp ", "--ignore-text-file", "codes", "--ignore-secrets",
                    "--ignore-text=[0-9]{6}", "--ignore-text-file=cards"});
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  EXPECT_EQ(cli->ignore_text, (std::vector<std::string>{"^otp ", "[0-9]{6}"}));
  EXPECT_EQ(cli->ignore_text_files, (std::vector<std::string>{"codes", "cards"}));
  EXPECT_TRUE(cli->ignore_secrets);
  EXPECT_FALSE(parse({})->ignore_secrets);
  EXPECT_TRUE(parse({})->ignore_text_files.empty());
  EXPECT_FALSE(parse({"--ignore-text-file"}).has_value()) << "the file is not optional";
}

TEST(RecordCommandLine, ThePauseCommandsStandAlone) {
  struct Case {
    std::vector<std::string> args;
    PauseCommand command;
    std::optional<std::int64_t> pause_for;
  };
  const Case cases[] = {
      {{}, PauseCommand::None, std::nullopt},
      {{"--pause"}, PauseCommand::Pause, std::nullopt},
      {{"--pause", "30m"}, PauseCommand::Pause, 1800},
      {{"--pause=2h"}, PauseCommand::Pause, 7200},
      {{"--resume"}, PauseCommand::Resume, std::nullopt},
      {{"--status"}, PauseCommand::Status, std::nullopt},
  };
  for (const auto& [args, command, pause_for] : cases) {
    auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << testing::PrintToString(args) << cli.error().text;
    EXPECT_EQ(cli->pause_command, command) << testing::PrintToString(args);
    EXPECT_EQ(cli->pause_for, pause_for) << testing::PrintToString(args);
  }
  const std::vector<std::string> refused[] = {
      {"--pause", "30"},
      {"--pause", "soon"},
      {"--pause", "--resume"},
      {"--status", "--resume"},
      {"--clear", "--pause"},
      {"--pause", "--max-items", "5"},
      {"--status", "--ignore-secrets"},
      {"--resume", "--ignore-text", "x"},
      {"--clear", "--ignore-secrets"},
      {"--clear", "--ignore-text-file", "codes"},
      {"--status", "--ignore-text-file", "codes"},
  };
  for (const auto& args : refused) {
    auto cli = parse(args);
    ASSERT_FALSE(cli.has_value()) << testing::PrintToString(args);
    EXPECT_EQ(cli.error().status, 2);
    EXPECT_EQ(cli.error().text.find('\n'), cli.error().text.size() - 1) << cli.error().text;
  }
}

TEST(RecordCommandLine, ForgetClearedTakesAnOptionalDuration) {
  EXPECT_EQ(parse({})->forget_cleared, std::nullopt);
  const std::pair<std::vector<std::string>, std::int64_t> cases[] = {
      {{"--forget-cleared"}, 120},
      {{"--forget-cleared", "10m"}, 600},
      {{"--forget-cleared=30s"}, 30},
      {{"--forget-cleared", "--ignore-secrets"}, 120},
      {{"--ignore-secrets", "--forget-cleared"}, 120},
  };
  for (const auto& [args, seconds] : cases) {
    auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << testing::PrintToString(args) << cli.error().text;
    EXPECT_EQ(cli->forget_cleared, seconds) << testing::PrintToString(args);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--forget-cleared", "soon"},
        std::vector<std::string>{"--forget-cleared", "--clear"}}) {
    EXPECT_FALSE(parse(args).has_value()) << testing::PrintToString(args);
  }
}

// The watcher records under every recording option; the commands that do something else
// instead exclude it, and --primary means nothing without it.
TEST(RecordCommandLine, WatchTakesTheRecordingOptions) {
  EXPECT_FALSE(parse({})->watch);
  EXPECT_FALSE(parse({})->primary);
  struct Case {
    std::vector<std::string> args;
    bool primary;
  };
  const Case cases[] = {
      {{"--watch"}, false},
      {{"--primary", "--watch"}, true},
      {{"--watch", "--primary", "--max-items", "5", "--max-text-bytes", "9", "--max-age", "7d",
        "--ignore-app", "x", "--ignore-text", "y", "--ignore-text-file", "z", "--ignore-secrets",
        "--forget-cleared"},
       true},
  };
  for (const auto& [args, primary] : cases) {
    auto cli = parse(args);
    ASSERT_TRUE(cli.has_value()) << testing::PrintToString(args) << cli.error().text;
    EXPECT_TRUE(cli->watch);
    EXPECT_EQ(cli->primary, primary) << testing::PrintToString(args);
  }
  auto all = parse(cases[2].args);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->max_items, 5);
  EXPECT_EQ(all->max_text_bytes, 9);
  EXPECT_EQ(all->max_age, 604800);
  EXPECT_EQ(all->ignore_app, std::vector<std::string>{"x"});
  EXPECT_EQ(all->forget_cleared, 120);

  const std::vector<std::string> refused[] = {
      {"--primary"},           {"--primary", "--max-items", "5"},
      {"--watch", "--clear"},  {"--watch", "--with-pinned"},
      {"--pause", "--watch"},  {"--watch", "--resume"},
      {"--watch", "--status"},
  };
  for (const auto& args : refused) {
    auto cli = parse(args);
    ASSERT_FALSE(cli.has_value()) << testing::PrintToString(args);
    EXPECT_EQ(cli.error().status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(cli.error().text.starts_with("teskpick-record: ")) << cli.error().text;
    EXPECT_EQ(cli.error().text.find('\n'), cli.error().text.size() - 1) << cli.error().text;
  }
}

TEST(RecordCommandLine, HelpShowsTheWatchLineAndTheOptions) {
  auto cli = parse({"--help"});
  ASSERT_FALSE(cli.has_value());
  EXPECT_EQ(cli.error().status, 0);
  EXPECT_TRUE(cli.error().to_stdout);
  EXPECT_NE(cli.error().text.find("wl-paste --watch teskpick-record"), std::string::npos);
  EXPECT_NE(cli.error().text.find("--max-items"), std::string::npos);
  EXPECT_NE(cli.error().text.find("750"), std::string::npos) << cli.error().text;
  EXPECT_NE(cli.error().text.find("--clear"), std::string::npos);
  EXPECT_NE(cli.error().text.find("--max-text-bytes"), std::string::npos);
  EXPECT_NE(cli.error().text.find("5242880"), std::string::npos) << cli.error().text;
  EXPECT_NE(cli.error().text.find("--max-age"), std::string::npos);
  EXPECT_NE(cli.error().text.find("--with-pinned"), std::string::npos);
  for (const char* option : {"--ignore-text", "--ignore-text-file", "--ignore-secrets", "--pause",
                             "--resume", "--status"}) {
    EXPECT_NE(cli.error().text.find(option), std::string::npos) << option;
  }
  for (const char* line :
       {"--watch", "teskpick-record --watch",
        "Watch the clipboard on the session's Wayland display (data control) and record each "
        "new copy with every format it offers, until the display goes away or the recorder is "
        "ended",
        "--primary",
        "With --watch, record the primary selection (selected text) as well, under the same "
        "options"}) {
    EXPECT_NE(cli.error().text.find(line), std::string::npos) << line << "\n" << cli.error().text;
  }
}

TEST(RecordCommandLine, VersionOnStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--max-items", "5", "--version"}, {"--clear", "--version"}}) {
    auto cli = parse(args);
    ASSERT_FALSE(cli.has_value()) << testing::PrintToString(args);
    EXPECT_EQ(cli.error().status, 0);
    EXPECT_TRUE(cli.error().to_stdout);
    EXPECT_EQ(cli.error().text, "teskpick-record " + std::string(kVersion) + "\n");
  }
  auto help = parse({"--help"});
  ASSERT_FALSE(help.has_value());
  EXPECT_NE(help.error().text.find("--version"), std::string::npos) << help.error().text;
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
