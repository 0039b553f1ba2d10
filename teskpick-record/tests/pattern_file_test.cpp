// --ignore-text-file: its lines, the file it must be, and the lines that name it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "copy_rules.hpp"
#include "fifo.hpp"
#include "pattern_file.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::pair<std::size_t, std::string>>;

Lines numbered(const std::vector<PatternLine>& lines) {
  Lines pairs;
  for (const auto& [number, pattern] : lines) pairs.emplace_back(number, pattern);
  return pairs;
}

TEST(PatternLines, OneALineSkippingCommentsAndBlankLines) {
  struct Case {
    const char* name;
    std::string content;
    Lines patterns;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"one, no final line break", "^otp [0-9]+$", {{1, "^otp [0-9]+$"}}},
      {"comments and blank lines keep the numbering",
       "# one-time codes\n\n^otp [0-9]+$\n   \n\t\n# a card\n[0-9]{4}( ?[0-9]{4}){3}\n",
       {{3, "^otp [0-9]+$"}, {7, "[0-9]{4}( ?[0-9]{4}){3}"}}},
      {"CRLF",
       "# notes\r\nhunter2\r\n\r\n(?i)passw(or)?d\r\n",
       {{2, "hunter2"}, {4, "(?i)passw(or)?d"}}},
      {"a lone CR ends no line", "a\rb\n", {{1, "a\rb"}}},
      {"a '#' after the first character is the pattern's",
       " #x\nab#c\n[#]y",
       {{1, " #x"}, {2, "ab#c"}, {3, "[#]y"}}},
      {"spaces around a pattern are its own",
       "  two spaces before\nafter  \n",
       {{1, "  two spaces before"}, {2, "after  "}}},
  };
  for (const auto& [name, content, patterns] : cases) {
    EXPECT_EQ(numbered(pattern_lines(content)), patterns) << name;
  }
}

class PatternFileTest : public testing::Test {
 protected:
  // A file at `name` in the test's folder with `content` and `mode`.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  testing_support::TempDir dir_;
};

TEST_F(PatternFileTest, ReadsAPrivateFileOfTheUsersOwn) {
  for (const mode_t mode : {0600, 0400, 0700, 0611}) {
    const auto read = read_pattern_file(write("patterns", "# codes\n^otp \n", mode));
    ASSERT_TRUE(read.has_value()) << std::oct << mode << ": " << read.error();
    EXPECT_EQ(numbered(*read), (Lines{{2, "^otp "}})) << std::oct << mode;
  }
  // Kept with the dotfiles and linked into place: the file linked to is the one checked.
  const std::string kept = write("kept", "hunter2\n");
  fs::create_symlink(kept, dir_ / "linked");
  const auto linked = read_pattern_file(dir_ / "linked");
  ASSERT_TRUE(linked.has_value()) << linked.error();
  EXPECT_EQ(numbered(*linked), (Lines{{1, "hunter2"}}));
  // As large as allowed.
  const auto largest = read_pattern_file(write("largest", std::string(kMaxPatternFileBytes, 'a')));
  ASSERT_TRUE(largest.has_value()) << largest.error();
  EXPECT_EQ(largest->size(), 1u);
}

// Each refusal is one line that names the file, and the fix where there is one.
TEST_F(PatternFileTest, RefusesAnyOtherFileInOneLine) {
  ASSERT_TRUE(testing_support::make_fifo(dir_ / "fifo"));
  fs::create_directory(dir_ / "folder");
  ::chmod((dir_ / "folder").c_str(), 0700);
  struct Case {
    std::string path;
    std::string says;  // after "--ignore-text-file PATH "
  };
  const Case cases[] = {
      {write("shared", "x\n", 0644),
       "can be read or written by other users (mode 0644): chmod 600 " + dir_ / "shared"},
      {write("group-read", "x\n", 0640),
       "can be read or written by other users (mode 0640): chmod 600 " + dir_ / "group-read"},
      {write("others-write", "x\n", 0602),
       "can be read or written by other users (mode 0602): chmod 600 " + dir_ / "others-write"},
      {write("too-large", std::string(kMaxPatternFileBytes + 1, 'a')), "is larger than 1 MiB"},
      {dir_ / "fifo", "is not a regular file"},
      {dir_ / "folder", "is not a regular file"},
      {dir_ / "missing", "cannot be read: No such file or directory"},
  };
  for (const auto& [path, says] : cases) {
    std::expected<std::vector<PatternLine>, std::string> read;
    // A FIFO must be refused by what it is, never waited on for a writer.
    ASSERT_TRUE(testing_support::returns_within(std::chrono::seconds(5), {dir_ / "fifo"}, [&] {
      read = read_pattern_file(path);
    })) << path;
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_EQ(read.error(), "--ignore-text-file " + path + " " + says);
  }
}

// Through the recorder's own setup: a bad line stops it with the file and the line's
// number, and the skip line names them too; neither ever shows the pattern, which may be
// a secret spelt out.
TEST_F(PatternFileTest, LinesNameTheFileAndLineNeverThePattern) {
  RecordCli cli;
  cli.ignore_text = {"^otp "};
  cli.ignore_text_files = {write("good", "# mine\nhunter2\n"), write("bad", "fine\n\n(hunter3\n")};
  const auto refused = make_screens(cli);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("--ignore-text-file " + dir_ / "bad" +
                                          " (line 3) is not a regular expression: U_REGEX_"))
      << refused.error();
  EXPECT_EQ(refused.error().find("hunter3"), std::string::npos) << refused.error();
  EXPECT_EQ(refused.error().find('\n'), std::string::npos);

  cli.ignore_text_files.pop_back();
  const auto screens = make_screens(cli);
  ASSERT_TRUE(screens.has_value()) << screens.error();
  ASSERT_NE(screens->text_screen(), nullptr);
  EXPECT_EQ(screens->text_screen()->skip_reason("otp 1234"),
            "skipped a text that matches --ignore-text '^otp '");
  EXPECT_EQ(screens->text_screen()->skip_reason("my password is hunter2"),
            "skipped a text that matches --ignore-text-file " + dir_ / "good" + " (line 2)");
  EXPECT_EQ(screens->text_screen()->skip_reason("hunter 2"), std::nullopt);

  // A file of comments alone screens nothing, and makes no search.
  cli.ignore_text.clear();
  cli.ignore_text_files = {write("comments", "# nothing yet\n")};
  const auto none = make_screens(cli);
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_EQ(none->text_screen(), nullptr);
}

}  // namespace
}  // namespace teskpick
