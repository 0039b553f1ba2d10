// The program as a whole process: what the command line ends before anything starts, the
// single-instance lock that makes a second run close the open picker, and the lock
// failures that leave the picker running without it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "expected_help.hpp"
#include "file_bytes.hpp"
#include "picker_fixture.hpp"
#include "unique_fd.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;
using testing_support::Process;
using testing_support::ProcessResult;
using testing_support::SpawnOptions;
using Environment = std::map<std::string, std::optional<std::string>>;

using testing_help::kHelp;

std::string lock_unavailable(const std::string& reason) {
  return "teskpick: single-instance lock unavailable (" + reason + "); continuing without it\n";
}

using testing_support::read_file;

// The program's own diagnostics, without GTK's warnings or the protocol trace.
std::string own_lines(const std::string& stderr_text) {
  std::istringstream lines(stderr_text);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    if (line.starts_with("teskpick: ")) kept += line + "\n";
  }
  return kept;
}

class AppCoreTest : public PickerTest {
 protected:
  // As launch(), with a changed environment or a wrapper command in front.
  static std::unique_ptr<Process> start(const std::vector<std::string>& args,
                                        Environment environment = {},
                                        std::vector<std::string> argv = {}) {
    argv.push_back(TESKPICK_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnOptions options;
    options.environment = std::move(environment);
    options.environment["WAYLAND_DEBUG"] = "client";
    return std::make_unique<Process>(argv, options);
  }

  std::string wayland_socket() const {
    return compositor_.runtime_dir() + "/" + std::getenv("WAYLAND_DISPLAY");
  }

  // Closes a picker that is on screen; its result.
  ProcessResult close_with_escape(Process& picker) const {
    compositor_.press("Escape");
    return picker.wait();
  }
};

TEST_F(AppCoreTest, CommandLineEndsTheRunBeforeAnythingStarts) {
  const std::string usage = "\nRun with --help for more information.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, kHelp, ""},
      {{"-h"}, 0, kHelp, ""},
      {{"--version"}, 0, "teskpick " + std::string(kVersion) + "\n", ""},
      {{"--nope"}, 2, "", "The following argument was not expected: --nope" + usage},
      {{"--width", "5", "--width", "6"},
       2,
       "",
       "--width: At Most 1 required but received 2" + usage},
      {{"--output"}, 2, "", "--output: 1 required OUTPUT missing" + usage},
      {{"--width", "-5"},
       2,
       "",
       "--width: -5 is not a decimal number from 0 to 4294967295" + usage},
      {{"--width", "1e3"},
       2,
       "",
       "--width: 1e3 is not a decimal number from 0 to 4294967295" + usage},
      {{"--width", "0x10"},
       2,
       "",
       "--width: 0x10 is not a decimal number from 0 to 4294967295" + usage},
      {{"--height", "4294967296"},
       2,
       "",
       "--height: 4294967296 is not a decimal number from 0 to 4294967295" + usage},
      {{"--screenshot", "\xff", "--output", "shot.png"},
       2,
       "",
       "--screenshot: the value is not valid UTF-8" + usage},
      {{"--screenshot", "history"}, 1, "", "teskpick: --screenshot requires --output\n"},
      {{"--width", "800", "--screenshot", "history"},
       1,
       "",
       "teskpick: --screenshot requires --output\n"},
  };
  for (const auto& c : cases) {
    auto run = start(c.args);
    // A run that got as far as a window would not end by itself.
    const ProcessResult result = run->wait(std::chrono::seconds(10));
    const std::string what = testing::PrintToString(c.args);
    ASSERT_TRUE(result.exited) << what;
    EXPECT_EQ(result.exit_code, c.status) << what;
    EXPECT_EQ(result.out, c.out) << what;
    // Exactly the message: no protocol trace, so the compositor was never contacted.
    EXPECT_EQ(result.err, c.err) << what;
    EXPECT_FALSE(std::filesystem::exists(lock_file())) << what;
    EXPECT_FALSE(std::filesystem::exists(home_ / "data")) << what << ": the store was opened";
  }
}

// A resident picker is listening, but asking for the version is no key press: it is
// answered without a word to the resident.
TEST_F(AppCoreTest, VersionWakesNoResident) {
  const std::string path =
      compositor_.runtime_dir() + "/teskpick-" + std::getenv("WAYLAND_DISPLAY") + ".sock";
  UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listening);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  ASSERT_EQ(::listen(listening.get(), 4), 0);

  const ProcessResult result = start({"--version"})->wait(std::chrono::seconds(10));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "teskpick " + std::string(kVersion) + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_LT(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC), 0)
      << "the resident's socket was connected to";
  std::filesystem::remove(path);
}

TEST_F(AppCoreTest, SecondRunClosesTheOpenPickerAndAThirdOpensAgain) {
  seed({{1700000000, "text/plain", "'one'"}});
  auto first = launch();
  ASSERT_TRUE(wait_for_first_frame(*first)) << first->err_so_far();
  EXPECT_EQ(read_file(lock_file()), std::to_string(first->pid()));

  // The picker read its entries at startup and holds no connection: a run that opened
  // the store now would create it again.
  std::filesystem::remove_all(home_ / "data");
  auto second = launch();
  const ProcessResult toggled = second->wait(std::chrono::seconds(10));
  ASSERT_TRUE(toggled.exited);
  EXPECT_EQ(toggled.exit_code, 0);
  EXPECT_EQ(toggled.out, "");
  EXPECT_EQ(toggled.err, "") << "no message, and no connection to the compositor";
  EXPECT_FALSE(std::filesystem::exists(home_ / "data")) << "the store was opened";

  // `kill` was waited for, so the terminate signal is on its way before the second ends.
  const ProcessResult ended = first->wait(std::chrono::seconds(10));
  EXPECT_FALSE(ended.exited);
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(read_file(lock_file()), std::to_string(first->pid())) << "left behind, unlocked";

  auto third = launch();
  ASSERT_TRUE(wait_for_first_frame(*third)) << third->err_so_far();
  EXPECT_EQ(read_file(lock_file()), std::to_string(third->pid()));
  const ProcessResult closed = close_with_escape(*third);
  ASSERT_TRUE(closed.exited) << closed.err;
  EXPECT_EQ(closed.exit_code, 0);
  EXPECT_EQ(own_lines(closed.err), "");
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

// Another process holds the lock but its file names no process `kill` may be given: the
// run ends without a window and signals nothing. "0" would reach the second run's own
// process group (each child here leads its own), ending it by the signal.
TEST_F(AppCoreTest, HolderWithoutAUsableIdIsLeftAlone) {
  for (const std::string content : {"abc", "", "0"}) {
    std::ofstream(lock_file(), std::ios::binary | std::ios::trunc) << content;
    Process holder({"sh", "-c",
                    "exec 9<>\"$1\" && flock --exclusive --nonblock 9 && echo held &&"
                    " exec sleep 60",
                    "sh", lock_file()});
    ASSERT_TRUE(testing_support::wait_until([&] { return holder.out_so_far() == "held\n"; }))
        << holder.wait(std::chrono::milliseconds(0)).err;

    auto second = launch();
    const ProcessResult result = second->wait(std::chrono::seconds(10));
    const std::string what = testing::PrintToString(content);
    ASSERT_TRUE(result.exited) << what;
    EXPECT_EQ(result.exit_code, 0) << what;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(holder.running()) << what;
    EXPECT_EQ(read_file(lock_file()), content) << what;
  }
}

TEST_F(AppCoreTest, MissingRuntimeDirectoryLeavesThePickerWithoutALock) {
  const std::string missing = home_ / "missing";
  auto picker = start({}, {{"XDG_RUNTIME_DIR", missing}, {"WAYLAND_DISPLAY", wayland_socket()}});
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  const ProcessResult closed = close_with_escape(*picker);
  ASSERT_TRUE(closed.exited) << closed.err;
  EXPECT_EQ(closed.exit_code, 0);
  EXPECT_EQ(own_lines(closed.err), lock_unavailable("No such file or directory (os error 2)"));
  // The theme's watch creates its own directory there later; the lock never had a file.
  EXPECT_FALSE(std::filesystem::exists(missing + "/teskpick.pid"));
}

// Without XDG_RUNTIME_DIR the lock file is /tmp/teskpick.pid, where anyone may have put
// something first. Each run gets a /tmp of its own (a directory of the test bind-mounted
// there in a private mount namespace), so nothing real in /tmp is touched; the compositor's
// socket and the program (which may itself live below /tmp) are reached through
// descriptors opened before /tmp was covered.
class TmpLockTest : public AppCoreTest {
 protected:
  void SetUp() override {
    AppCoreTest::SetUp();
    const ProcessResult probe =
        testing_support::run({"unshare", "--mount", "--propagation", "private", "true"});
    if (::geteuid() != 0 || !probe.exited || probe.exit_code != 0) {
      GTEST_SKIP() << "needs root and private mount namespaces";
    }
  }

  struct Run {
    pid_t pid = -1;
    std::optional<std::string> lock_while_open;  // tmp_/teskpick.pid while on screen
    ProcessResult result;
  };

  // A picker with tmp_ as its /tmp, from its first frame until Escape. Once tmp_ covers
  // /tmp, the build folder (which may lie below /tmp) is reached only through descriptor
  // 4, so the picker program is run from there itself: the key's program would look for
  // it beside its own path, hidden by then (without a runtime directory it only execs it).
  Run run_picker() const {
    auto picker = start(
        {},
        {{"XDG_RUNTIME_DIR", std::nullopt},
         {"WAYLAND_DISPLAY", "/proc/self/fd/3/" + std::string(std::getenv("WAYLAND_DISPLAY"))}},
        {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
         "exec 3<\"$1\" 4<\"$2\" && mount --bind \"$3\" /tmp && "
         "program=/proc/self/fd/4/teskpick-picker "
         "&& shift 4 && exec \"$program\" \"$@\"",
         "sh", compositor_.runtime_dir(),
         std::filesystem::path(TESKPICK_BINARY).parent_path().string(), tmp_.str()});
    Run run;
    run.pid = picker->pid();
    if (!wait_for_first_frame(*picker)) {
      run.result = picker->wait(std::chrono::milliseconds(0));
      ADD_FAILURE() << "no window: " << run.result.err;
      return run;
    }
    run.lock_while_open = read_file(lock_path());
    run.result = close_with_escape(*picker);
    EXPECT_TRUE(run.result.exited && run.result.exit_code == 0) << run.result.err;
    return run;
  }

  std::string lock_path() const { return tmp_ / "teskpick.pid"; }

  testing_support::TempDir tmp_;
};

TEST_F(TmpLockTest, TakesTheLockInTmp) {
  const Run run = run_picker();
  EXPECT_EQ(own_lines(run.result.err), "");
  // The picker is the process started: unshare and sh each hand over by exec.
  EXPECT_EQ(run.lock_while_open, std::to_string(run.pid));
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

TEST_F(TmpLockTest, RefusesALinkPlantedThere) {
  const std::string victim = tmp_ / "victim";
  std::filesystem::create_symlink(victim, lock_path());
  const Run run = run_picker();
  EXPECT_EQ(own_lines(run.result.err),
            lock_unavailable("Too many levels of symbolic links (os error 40)"));
  EXPECT_FALSE(std::filesystem::exists(victim));
  EXPECT_TRUE(std::filesystem::is_symlink(lock_path()));
}

TEST_F(TmpLockTest, RefusesAnotherUsersFile) {
  constexpr uid_t kNobody = 65534;
  std::ofstream(lock_path(), std::ios::binary) << "4242";
  ASSERT_EQ(::chown(lock_path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(lock_path().c_str(), 0666), 0);
  // Root may open it whatever its owner: the refusal can only be the program's own.
  ASSERT_TRUE(std::ofstream(lock_path(), std::ios::app).is_open());

  const Run run = run_picker();
  EXPECT_EQ(own_lines(run.result.err), lock_unavailable("Permission denied (os error 13)"));
  EXPECT_EQ(read_file(lock_path()), "4242");
  struct stat status {};
  ASSERT_EQ(::stat(lock_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
}

// Options accepted by the program are handed on to the toolkit in normal mode, which
// rejects --output, so its run ends at once with a failure; the process still ends with 0
// and leaves no lock file behind.
TEST_F(AppCoreTest, ToolkitFailureStillEndsWithZero) {
  auto picker = start({"--output", "shot.png"});
  const ProcessResult result = picker->wait(std::chrono::seconds(10));
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find("Unknown option --output"), std::string::npos) << result.err;
  EXPECT_EQ(own_lines(result.err), "");
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
  EXPECT_TRUE(std::filesystem::exists(history_db())) << "the run got as far as loading";
}

}  // namespace
}  // namespace teskpick
