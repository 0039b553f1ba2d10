/*
 * Runs real programs through run_with_timeout and checks the captured stdout, stderr and success
 * flag. Most cases go through shell(), which hands a short script to sh; the others start a
 * program directly to control its input, arguments or limit. The fixture counts open descriptors
 * before each test and compares afterwards, so a test that opens a descriptor itself has to close
 * it before its body ends.
 */
#include "command_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "descriptors.hpp"
#include "scoped_env.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;
using testing_descriptors::has_no_children;
using testing_descriptors::open_descriptor_count;

// A ceiling for runs that should end by themselves; the tests of the limit pass 300ms instead.
constexpr auto kGenerous = std::chrono::seconds(20);

// A final newline adds no empty last line: "0\n1\n2\n" gives three lines, not four.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

CommandOutput shell(const std::string& script, const std::optional<std::string>& input = {},
                    std::chrono::nanoseconds limit = kGenerous) {
  return run_with_timeout("sh", {"-c", script}, input, limit);
}

// Every run must leave the descriptor table as it found it and reap its child.
class RunWithTimeout : public testing::Test {
 protected:
  void SetUp() override { descriptors_before_ = open_descriptor_count(); }
  void TearDown() override {
    EXPECT_EQ(open_descriptor_count(), descriptors_before_);
    EXPECT_TRUE(has_no_children());
  }

 private:
  std::size_t descriptors_before_ = 0;
};

TEST_F(RunWithTimeout, KeepsStdoutAndStderrApart) {
  const auto output = shell("printf 'to out\\n'; printf 'to err' >&2; printf 'more out'");
  EXPECT_EQ(output.stdout, "to out\nmore out");
  EXPECT_EQ(output.stderr, "to err");
  EXPECT_TRUE(output.success);
}

TEST_F(RunWithTimeout, NonUtf8StreamComesBackEmptyAlone) {
  // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. The valid "ok" before it is dropped
  // too, while stderr and success stay unaffected.
  auto output = shell("printf 'ok\\377'; printf 'fine' >&2");
  EXPECT_EQ(output.stdout, "");
  EXPECT_EQ(output.stderr, "fine");
  EXPECT_TRUE(output.success);

  output = shell("printf 'fine'; printf '\\300\\200' >&2");  // an overlong NUL
  EXPECT_EQ(output.stdout, "fine");
  EXPECT_EQ(output.stderr, "");
}

TEST_F(RunWithTimeout, DeliversInputWhileOutputIsRead) {
  // Larger than a pipe buffer each way, so writing and reading must overlap.
  std::string input;
  // The text has to stay valid UTF-8, since an invalid stream comes back empty; NUL bytes are
  // valid and must survive.
  for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) {
    input += "line " + std::to_string(i) + " \xc3\xa9";
    input += '\0';
    input += '\n';
  }
  const auto output = run_with_timeout("cat", {}, input, kGenerous);
  // Compared inside EXPECT_TRUE so that a mismatch reports a size instead of printing megabytes.
  EXPECT_TRUE(output.stdout == input) << "got " << output.stdout.size() << " bytes";
  EXPECT_TRUE(output.success);
}

TEST_F(RunWithTimeout, InputAbsentMeansTheNullDevice) {
  // The link names the shell's own standard input. cat then meets end of file at once and adds
  // nothing to the output.
  const auto output = shell("readlink /proc/$$/fd/0; cat");
  EXPECT_EQ(output.stdout, "/dev/null\n");
  EXPECT_TRUE(output.success);
}

TEST_F(RunWithTimeout, ChildSeesTheCLocaleAndTheRestOfTheEnvironment) {
  testing_support::ScopedEnv env;
  env.set("LANG", "tr_TR.UTF-8").set("LC_ALL", "de_DE.UTF-8").set("TESKPICK_PROBE", "kept");
  const auto lines = lines_of(run_with_timeout("env", {}, {}, kGenerous).stdout);
  const auto count = [&](const std::string& prefix) {
    return std::ranges::count_if(lines, [&](const auto& line) { return line.starts_with(prefix); });
  };
  // Exactly one entry each: the C value must replace the inherited one, not stand beside it as a
  // duplicate.
  EXPECT_EQ(count("LC_ALL="), 1);
  EXPECT_EQ(count("LANG="), 1);
  EXPECT_NE(std::ranges::find(lines, "LC_ALL=C"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "LANG=C"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "TESKPICK_PROBE=kept"), lines.end());
}

TEST_F(RunWithTimeout, ChildHoldsOnlyItsThreeStreams) {
  // A descriptor opened without close-on-exec, as a careless caller might.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // Were ls to take over the shell's process, $$ would name ls itself, and the directory it has
  // open would be listed as well.
  const auto output = shell("ls /proc/$$/fd; :");  // ':' keeps sh from exec'ing ls
  ::close(stray);
  EXPECT_EQ(lines_of(output.stdout), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(RunWithTimeout, FailureWhenTheCommandFailsOrIsKilled) {
  const auto failed = shell("echo partial; echo why >&2; exit 3");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.stdout, "partial\n");
  EXPECT_EQ(failed.stderr, "why\n");

  // Death by a signal leaves no exit status of its own, yet must count as failure just like exit
  // 3.
  EXPECT_FALSE(shell("kill -KILL $$").success);
}

TEST_F(RunWithTimeout, KillsAndReapsACommandPastItsLimit) {
  // exec keeps the process id, so the number echoed is that of the sleep that gets killed. It also
  // shows that output from before the limit is kept.
  const auto output = shell("echo $$; exec sleep 30", {}, 300ms);
  EXPECT_FALSE(output.success);
  const pid_t pid = std::stoi(output.stdout);
  EXPECT_EQ(::kill(pid, 0), -1);  // gone, not even a zombie
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(RunWithTimeout, LimitHoldsForACommandThatNeverReadsItsInput) {
  // Far more than a pipe holds, so the limit must also cover the time spent waiting to write.
  const std::string input(4 * 1024 * 1024, 'x');
  const auto output = run_with_timeout("sleep", {"30"}, input, 300ms);
  EXPECT_FALSE(output.success);
}

TEST_F(RunWithTimeout, MissingCommandGivesAnEmptyFailure) {
  const auto output = run_with_timeout("teskpick-no-such-command", {"--version"}, "input", 1s);
  EXPECT_EQ(output.stdout, "");
  EXPECT_EQ(output.stderr, "");
  EXPECT_FALSE(output.success);
}

}  // namespace
}  // namespace teskpick
