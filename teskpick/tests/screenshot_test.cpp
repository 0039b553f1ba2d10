// Screenshot mode through the real program: it captures itself with grim and ends with 0,
// or explains the failure in one line and ends with 1. grim is the real one behind a
// wrapper that notes how it was called, or a script that plays a broken grim.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "picker_fixture.hpp"
#include "screen_image.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;
using testing_support::ProcessResult;
using testing_support::ScreenImage;
using testing_support::TempDir;

namespace fs = std::filesystem;

constexpr auto kPatience = std::chrono::seconds(20);

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::string find_program(const std::string& name) {
  std::istringstream path(std::getenv("PATH"));
  for (std::string dir; std::getline(path, dir, ':');) {
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  }
  return {};
}

// The program's own messages: lines beginning with "teskpick: ". The toolkit's warnings
// and the protocol trace are left out.
std::vector<std::string> messages(const std::string& stderr_text) {
  std::vector<std::string> found;
  std::istringstream lines(stderr_text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("teskpick: ")) found.push_back(line);
  }
  return found;
}

// libwayland stamps each traced message with the wall clock in microseconds, cut to 32
// bits and printed as milliseconds.
std::optional<std::uint32_t> first_trace_stamp(const std::string& trace) {
  std::smatch match;
  static const std::regex stamp(R"(\[\s*(\d+)\.(\d{3})\])");
  if (!std::regex_search(trace, match, stamp)) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoull(match[1]) * 1000 + std::stoull(match[2]));
}

class ScreenshotMode : public PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    std::vector<testing_picker::Row> rows;
    for (int i = 0; i < 12; ++i) {
      rows.push_back({.timestamp = 1'700'000'000 - i * 60,
                      .mime_type = "text/plain",
                      .content_sql = "'clip " + std::to_string(i) + "'"});
    }
    seed(rows);
    fs::create_directory(bin_);
  }

  // Puts a grim wrapper first on PATH: it notes its start time (wall clock, microseconds)
  // and its arguments, then runs the real grim.
  void wrap_real_grim() {
    const std::string grim = find_program("grim");
    ASSERT_FALSE(grim.empty());
    const std::string notes = "date +%s%6N > \"$0.started\"\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
    write_script(bin_ + "/grim", notes + "exec " + grim + " \"$@\"");
    env_.set("PATH", bin_ + ":" + std::getenv("PATH"));
  }

  ProcessResult capture(const std::vector<std::string>& args) const {
    auto run = launch(args);
    return run->wait(kPatience);
  }

  const std::string bin_ = home_ / "bin";
};

TEST_F(ScreenshotMode, CapturesThePickerIntoANewDirectory) {
  wrap_real_grim();
  const std::string output = home_ / "shots/sub/shot.png";
  const ProcessResult run = capture({"--screenshot", "history", "--output", output});
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_code, 0) << diagnostics(run.err);
  EXPECT_EQ(messages(run.err), std::vector<std::string>{});
  EXPECT_EQ(read_file(bin_ + "/grim.args"), "-g\n0,0 1920x1080\n" + output + "\n");
  EXPECT_FALSE(fs::exists(lock_file())) << "screenshot runs take no lock";

  const auto image = ScreenImage::load(output);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), 1920);
  EXPECT_EQ(image->height(), 1080);
  const auto panel = image->bounds_of_content({0, 0, 0});
  ASSERT_TRUE(panel.has_value()) << "the capture is blank";
  EXPECT_EQ(panel->width, 520) << "the panel is in the picture";

  // The capture waits 300 ms after the window is mapped. The map cannot be seen from
  // here, but the connection to the compositor comes before it, so grim cannot start
  // less than 300 ms after the picker's first protocol message.
  const auto connected = first_trace_stamp(run.err);
  ASSERT_TRUE(connected.has_value());
  const auto grim_started =
      static_cast<std::uint32_t>(std::stoull(read_file(bin_ + "/grim.started")));
  const auto waited_us = static_cast<std::int32_t>(grim_started - *connected);
  EXPECT_GE(waited_us, 300'000);
}

TEST_F(ScreenshotMode, RunsBesideAPickerThatHoldsTheLock) {
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  struct stat before {};
  ASSERT_EQ(::stat(lock_file().c_str(), &before), 0);
  const std::string holder = read_file(lock_file());

  const std::string output = home_ / "beside.png";
  const ProcessResult run = capture(
      {"--screenshot", "history", "--output", output, "--width", "1280", "--height", "720"});
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_code, 0) << diagnostics(run.err);
  const auto image = ScreenImage::load(output);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), 1280);
  EXPECT_EQ(image->height(), 720);

  EXPECT_TRUE(picker->running()) << "the open picker was left alone";
  struct stat after {};
  ASSERT_EQ(::stat(lock_file().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(lock_file()), holder);
}

enum class Grim { Real, Missing, Script };

struct FailureCase {
  const char* name;
  const char* view;
  Grim grim;
  std::string script;  // the body of the fake grim
  // What is printed; "{dir}" stands for the directory that holds the output's parent.
  std::string message;
  bool output_under_a_file = false;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ScreenshotFailure : public ScreenshotMode, public testing::WithParamInterface<FailureCase> {};

TEST_P(ScreenshotFailure, EndsWithOneLineAndStatusOne) {
  const FailureCase& c = GetParam();
  const TempDir empty_bin;
  switch (c.grim) {
    case Grim::Real:
      break;
    case Grim::Missing:
      env_.set("PATH", empty_bin.str());
      break;
    case Grim::Script:
      write_script(bin_ + "/grim", c.script);
      env_.set("PATH", bin_ + ":" + std::getenv("PATH"));
      break;
  }
  std::string output = home_ / "out/shot.png";
  if (c.output_under_a_file) {
    std::ofstream(home_ / "plain") << "a file";
    output = home_ / "plain/shot.png";
  }

  const ProcessResult run = capture({"--screenshot", c.view, "--output", output});
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_code, 1);
  std::string want = c.message;
  if (const auto at = want.find("{dir}"); at != std::string::npos) want.replace(at, 5, home_.str());
  EXPECT_EQ(messages(run.err), std::vector<std::string>{want}) << diagnostics(run.err);
  EXPECT_FALSE(fs::exists(output));

  if (std::string(c.view) != "history") {
    EXPECT_EQ(run.err.find("get_layer_surface"), std::string::npos) << "no window was shown";
    EXPECT_EQ(run.err.find(".attach("), std::string::npos) << "nothing was drawn";
    EXPECT_FALSE(fs::exists(home_ / "out")) << "no directory was made";
  }
  if (fs::exists(bin_ + "/grim.pid")) {
    const pid_t grim = std::stoi(read_file(bin_ + "/grim.pid"));
    EXPECT_TRUE(::kill(grim, 0) == -1 && errno == ESRCH) << "grim was killed and reaped";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotFailure,
    testing::Values(
        FailureCase{"UnknownView", "History", Grim::Real, "",
                    "teskpick: unknown screenshot view 'History' (known: history)"},
        FailureCase{"OutputUnderARegularFile", "history", Grim::Real, "",
                    "teskpick: screenshot capture failed: creating {dir}/plain", true},
        FailureCase{
            "GrimMissing", "history", Grim::Missing, "",
            "teskpick: screenshot capture failed: grim failed for geometry 0,0 1920x1080: "},
        FailureCase{"GrimFails", "history", Grim::Script,
                    "printf 'out is ignored\\n'\n"
                    "printf 'compositor does not support screencopy\\n' >&2\nexit 1",
                    "teskpick: screenshot capture failed: grim failed for geometry 0,0 1920x1080: "
                    "compositor does not support screencopy"},
        // The one slow case: grim is killed at its 5-second limit.
        FailureCase{"GrimNeverEnds", "history", Grim::Script,
                    "printf 'stuck\\n' >&2\necho $$ > \"$0.pid\"\nexec sleep 600",
                    "teskpick: screenshot capture failed: grim failed for geometry 0,0 1920x1080: "
                    "stuck"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace teskpick
