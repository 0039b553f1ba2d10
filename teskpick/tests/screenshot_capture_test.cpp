/*
 * Checks how a screen region becomes a grim call and how each failure is reported. Most tests pass
 * capture_region a FakeRunner, which starts no process, then read the recorded calls and the
 * result. Together they fix the order of the steps: the output's directory is made, the path is
 * checked as UTF-8, and then grim runs. The last test passes no runner and so goes through the
 * default one.
 */
#include "screenshot_capture.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "scoped_env.hpp"
#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

namespace fs = std::filesystem;

// One recorded run, with its fields in the order of the runner's parameters, since fn() fills it
// by position.
struct Call {
  std::string program;
  std::vector<std::string> arguments;
  std::optional<std::string> input;
  std::chrono::nanoseconds limit{};
};

// Stands in for grim: records every call and answers with `reply`.
struct FakeRunner {
  // Succeeds with empty output unless a test replaces it.
  CommandOutput reply{.stdout = {}, .stderr = {}, .success = true};
  std::vector<Call> calls;

  // The returned function holds a pointer to this object, so the FakeRunner must outlive it and
  // stay in place. The reply is read at each call, so a change made after fn() still counts.
  CommandRunnerFn fn() {
    return [this](const std::string& program, const std::vector<std::string>& arguments,
                  const std::optional<std::string>& input, std::chrono::nanoseconds limit) {
      calls.push_back({program, arguments, input, limit});
      return reply;
    };
  }
};

using testing_support::ScopedUmask;

// The lowest 32-bit value is included because it has no positive counterpart: code that negated it
// to print the digits would overflow.
TEST(RegionText, PlainDecimalWithSigns) {
  EXPECT_EQ(region_text(0, 0, 1920, 1080), "0,0 1920x1080");
  EXPECT_EQ(region_text(-5, 12, 0, 7), "-5,12 0x7");
  EXPECT_EQ(region_text(std::numeric_limits<std::int32_t>::min(), 0,
                        std::numeric_limits<std::int32_t>::max(), 1),
            "-2147483648,0 2147483647x1");
}

TEST(CaptureRegion, RunsGrimOnTheRegionWithAFiveSecondLimit) {
  FakeRunner grim;
  EXPECT_TRUE(capture_region(0, 0, 1920, 1080, "shot.png", grim.fn()).has_value());
  // Stops the test here if nothing was recorded, as calls[0] would then read past the end of an
  // empty vector.
  ASSERT_EQ(grim.calls.size(), 1u);
  EXPECT_EQ(grim.calls[0].program, "grim");
  EXPECT_EQ(grim.calls[0].arguments, (std::vector<std::string>{"-g", "0,0 1920x1080", "shot.png"}));
  EXPECT_EQ(grim.calls[0].input, std::nullopt);
  EXPECT_EQ(grim.calls[0].limit, 5s);

  // Without this the second call would land at index 1 and the checks below would read the first
  // one again.
  grim.calls.clear();
  EXPECT_TRUE(capture_region(10, -20, 300, 200, "/tmp/x.png", grim.fn()).has_value());
  ASSERT_EQ(grim.calls.size(), 1u);
  EXPECT_EQ(grim.calls[0].arguments,
            (std::vector<std::string>{"-g", "10,-20 300x200", "/tmp/x.png"}));
}

TEST(CaptureRegion, CreatesEveryMissingDirectoryOfTheOutput) {
  const TempDir dir;
  // With mask 027 the full mode 0777 becomes 0750, so the result does not depend on the umask of
  // the shell that runs the tests.
  const ScopedUmask mask(027);
  FakeRunner grim;
  const std::string output = dir / "a/b/shot.png";
  ASSERT_TRUE(capture_region(0, 0, 1920, 1080, output, grim.fn()).has_value());
  for (const char* created : {"a", "a/b"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir / created).c_str(), &info), 0) << created;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << created;
    EXPECT_EQ(info.st_mode & 07777, 0750u) << created << ": rwxrwxrwx less the mask";
  }
  ASSERT_EQ(grim.calls.size(), 1u);
  EXPECT_EQ(grim.calls[0].arguments.back(), output);

  // Directories that exist already are fine.
  EXPECT_TRUE(capture_region(0, 0, 1920, 1080, output, grim.fn()).has_value());
}

TEST(CaptureRegion, ParentThatIsARegularFileFailsBeforeGrim) {
  const TempDir dir;
  // The byte 0xff cannot occur in UTF-8. The path on disk keeps it, while the error message shows
  // U+FFFD in its place.
  const std::string parent = dir / "not-a-dir\xff";
  std::ofstream(parent) << "file";
  FakeRunner grim;
  const auto result = capture_region(0, 0, 1920, 1080, parent + "/shot.png", grim.fn());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "creating " + dir.str() + "/not-a-dir\uFFFD");
  EXPECT_TRUE(result.error().cause.has_value()) << "the system error is kept as the cause";
  EXPECT_TRUE(grim.calls.empty());
}

// The bad byte is in the directory's name, and that directory still gets created: the UTF-8 check
// stops only the grim call, whose arguments need text.
TEST(CaptureRegion, OutputThatIsNotUtf8FailsAfterItsDirectoryIsMade) {
  const TempDir dir;
  const std::string parent = dir / "made\xfe";
  FakeRunner grim;
  const auto result = capture_region(0, 0, 1920, 1080, parent + "/shot.png", grim.fn());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "output path is not valid UTF-8");
  EXPECT_TRUE(fs::is_directory(parent));
  EXPECT_TRUE(grim.calls.empty());
}

// Trimming covers Unicode white space such as U+3000, U+00A0 and U+2029, and only at the ends.
// With nothing on standard error the message keeps its closing colon and space.
TEST(CaptureRegion, GrimFailureCarriesItsTrimmedStandardError) {
  const struct {
    const char* what;
    const char* stderr;
    const char* want;
  } cases[] = {
      {"line break", "error: no output\n",
       "grim failed for geometry 0,0 1920x1080: error: no output"},
      {"Unicode white space both ends", "\u3000\t failed \u00a0\r\n\u2029",
       "grim failed for geometry 0,0 1920x1080: failed"},
      {"inner white space kept", "one\n two", "grim failed for geometry 0,0 1920x1080: one\n two"},
      {"nothing said", "", "grim failed for geometry 0,0 1920x1080: "},
  };
  for (const auto& c : cases) {
    FakeRunner grim;
    grim.reply = {.stdout = "not part of the message", .stderr = c.stderr, .success = false};
    const auto result = capture_region(0, 0, 1920, 1080, "shot.png", grim.fn());
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message, c.want) << c.what;
  }
}

TEST(CaptureRegion, GrimThatIsNotInstalled) {
  const TempDir empty;
  testing_support::ScopedEnv env;
  // PATH names only an empty directory, so the lookup of grim fails even on a machine that has it.
  // With no process there is no standard error, and the message ends after the colon and space.
  env.set("PATH", empty.str());
  const auto result = capture_region(0, 0, 640, 480, empty / "shot.png");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "grim failed for geometry 0,0 640x480: ");
}

}  // namespace
}  // namespace teskpick
