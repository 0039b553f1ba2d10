// The pause file and the three commands that handle it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fifo.hpp"
#include "pause_command.hpp"
#include "recording_pause.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

TEST(PauseFile, ReadsOnlyWhatItWrites) {
  for (const RecordingPause& pause :
       {RecordingPause{}, RecordingPause{0}, RecordingPause{1766000000},
        RecordingPause{9223372036854775807}}) {
    EXPECT_EQ(parse_pause_file(pause_file_text(pause)), pause) << pause_file_text(pause);
  }
  for (const char* text :
       {"", "until-resumed", "until 5", "until -5\n", "until +5\n", "until 5x\n", "until \n",
        "until 99999999999999999999\n", "until-resumed\nmore\n", "paused\n"}) {
    EXPECT_EQ(parse_pause_file(text), std::nullopt) << text;
  }
}

TEST(PauseFile, EndsAtItsEnd) {
  EXPECT_TRUE(pause_in_force({}, 9223372036854775807));
  EXPECT_TRUE(pause_in_force({100}, 99));
  EXPECT_FALSE(pause_in_force({100}, 100));
  EXPECT_EQ(pause_from(100, std::nullopt), RecordingPause{});
  EXPECT_EQ(pause_from(100, 60), RecordingPause{160});
  EXPECT_EQ(pause_from(100, 9223372036854775807), RecordingPause{}) << "no end the clock counts";
}

TEST(PauseFile, LivesInTheRuntimeDirectoryAlone) {
  EXPECT_EQ(pause_file_path("/run/user/1000"), "/run/user/1000/teskpick-record.pause");
  EXPECT_EQ(pause_file_path("/run/user/1000//"), "/run/user/1000/teskpick-record.pause");
  EXPECT_EQ(pause_file_path(nullptr), std::nullopt);
  EXPECT_EQ(pause_file_path(""), std::nullopt);
  EXPECT_EQ(pause_file_path("relative"), std::nullopt);
}

class PauseCommandTest : public testing::Test {
 protected:
  PauseCommandTest() { env_.set("TZ", "UTC"); }

  std::string path() const { return dir_ / "teskpick-record.pause"; }
  PauseCommandResult run(PauseCommand command, std::optional<std::int64_t> pause_for,
                         std::int64_t now) const {
    return run_pause_command(command, pause_for, dir_.str().c_str(), now);
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

TEST_F(PauseCommandTest, PauseStatusAndResume) {
  constexpr std::int64_t kNow = 1766050200;  // 2025-12-18 09:30:00 UTC
  EXPECT_EQ(run(PauseCommand::Status, std::nullopt, kNow).out, "recording\n");

  const auto paused = run(PauseCommand::Pause, 1800, kNow);
  EXPECT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(paused.out, "paused until 2025-12-18 10:00\n");
  struct stat info {};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_pause(path(), kNow + 1799), RecordingPause{kNow + 1800});
  EXPECT_EQ(run(PauseCommand::Status, std::nullopt, kNow + 1).out,
            "paused until 2025-12-18 10:00\n");
  EXPECT_EQ(run(PauseCommand::Status, std::nullopt, kNow + 1800).out, "recording\n")
      << "an ended pause counts as none";

  EXPECT_EQ(run(PauseCommand::Pause, std::nullopt, kNow).out, "paused until resumed\n");
  EXPECT_EQ(read_pause(path(), kNow + 86400 * 365), RecordingPause{});
  const auto resumed = run(PauseCommand::Resume, std::nullopt, kNow);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, "recording\n");
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_EQ(run(PauseCommand::Resume, std::nullopt, kNow).status, 0) << "nothing to resume";
  EXPECT_EQ(run(PauseCommand::Pause, 90, kNow).out, "paused until 2025-12-18 09:32\n")
      << "an end within a minute is rounded up to it";
  EXPECT_EQ(fs::directory_iterator(dir_.path())->path(), path()) << "no temporary file left";
}

TEST_F(PauseCommandTest, WithoutARuntimeDirectoryNothingIsPaused) {
  const auto paused = run_pause_command(PauseCommand::Pause, std::nullopt, nullptr, 0);
  EXPECT_EQ(paused.status, 1);
  EXPECT_EQ(paused.err,
            "teskpick-record: the pause lives in the runtime directory, and XDG_RUNTIME_DIR is "
            "not set to an absolute path\n");
  EXPECT_EQ(run_pause_command(PauseCommand::Status, std::nullopt, "", 0).out, "recording\n");
}

// What lies in the pause file's place and is not a pause of ours never stops a recording,
// and never holds the reader up.
TEST_F(PauseCommandTest, AnythingElseInItsPlaceIsNoPause) {
  ASSERT_TRUE(testing_support::make_fifo(path()));
  EXPECT_EQ(read_pause(path(), 0), std::nullopt);
  fs::remove(path());

  const std::string elsewhere = dir_ / "elsewhere";
  std::ofstream(elsewhere) << "until-resumed\n";
  fs::create_symlink(elsewhere, path());
  EXPECT_EQ(read_pause(path(), 0), std::nullopt);
  fs::remove(path());

  std::ofstream(path()) << "until-resumed\n" << std::string(100, ' ');
  EXPECT_EQ(read_pause(path(), 0), std::nullopt);
  fs::remove(path());

  fs::create_directory(path());
  EXPECT_EQ(read_pause(path(), 0), std::nullopt);
  const auto paused = run(PauseCommand::Pause, std::nullopt, 0);
  EXPECT_EQ(paused.status, 1);
  EXPECT_TRUE(paused.err.starts_with("teskpick-record: cannot write " + path())) << paused.err;
  EXPECT_EQ(paused.err.find('\n'), paused.err.size() - 1);
}

}  // namespace
}  // namespace teskpick
