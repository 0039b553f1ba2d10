/*
 * Tests the single-instance lock from outside: an flock on a pid file decides who runs, and the
 * file's text only says whom to signal. Tests call acquire_instance_lock or try_instance_lock,
 * then look at the result, the file's bytes and the lock itself. Where a rival is needed, Holder
 * forks a child that takes the lock and reports over a pipe. The fixture points XDG_RUNTIME_DIR at
 * its own directory and collects would-be signals in signalled_, which tests that loop over cases
 * clear before each check.
 */
#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "scoped_env.hpp"
#include "scoped_umask.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

using testing_support::read_file;

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Another process holding the lock on `path` with `content` in the file (its own process
// id when none is given), until it is let go.
class Holder {
 public:
  // Returns once the child has the lock and has written its text, or has given up. Two pipes keep
  // the processes in step: the child sends a byte on `ready`, then blocks on `hold` until the
  // parent closes its end. Callers check ready() first, as a failure here is not reported in any
  // other way.
  Holder(const std::string& path, const std::optional<std::string>& content) {
    int ready[2];
    int hold[2];
    // Close-on-exec keeps the pipe ends out of programs this process starts; an inherited write
    // end of `hold` would keep the child waiting after finish() closed its own.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      // The lock comes before the truncation, so a file someone else has locked keeps its text.
      // Leaving here sends no byte, which the parent sees as not ready.
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) ::_exit(3);
      // Taken in the child, so it is the number the parent knows as pid().
      const std::string text = content ? *content : std::to_string(::getpid());
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(4);
      char byte = 'r';
      [[maybe_unused]] const auto sent = ::write(ready[1], &byte, 1);
      // No byte is ever sent: the read ends with end-of-file once the last write end is closed,
      // which is why the child closed its own copy of hold[1] above.
      [[maybe_unused]] const auto got = ::read(hold[0], &byte, 1);  // until let go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = UniqueFd(hold[1]);
    char byte = 0;
    // A child that exits early makes this read return 0 instead of blocking, but only because the
    // parent has already closed its copy of ready[1].
    ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  // One object answers for the child; a copy would wait for the same process again.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  // Also ends the child when a failed ASSERT leaves the test early.
  ~Holder() { finish(); }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

  // Lets the holder go; its wait status.
  int finish() {
    // The pipe must be closed before the wait: the other way round, the parent would wait for a
    // child that is itself waiting for this close.
    hold_.reset();
    if (pid_ > 0) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      // Makes a second call, such as the destructor's after an explicit finish(), skip the wait
      // and return the stored status.
      pid_ = -1;
    }
    return status_;
  }

 private:
  // Stays at or below 0 when there is no child to wait for: a pipe or fork failed, or the child
  // was already collected.
  pid_t pid_ = -1;
  bool ready_ = false;
  int status_ = -1;
  UniqueFd hold_;
};

using testing_support::ScopedUmask;

// An flock belongs to the open file description, so this fresh open() conflicts even with a lock
// held by this same process. If the probe does get the lock, closing `other` on return drops it
// again. A missing file is not created and counts as not taken.
bool lock_is_taken(const std::string& path) {
  UniqueFd other(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  return other && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

TEST(LockFilePath, RuntimeDirectoryOrTmp) {
  // A trailing slash is not doubled, and the byte \xff, which is never valid UTF-8, comes through
  // unchanged.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "/tmp/teskpick.pid"},
      {"", "teskpick.pid"},
      {"/run/user/1000", "/run/user/1000/teskpick.pid"},
      {"/run/user/1000/", "/run/user/1000/teskpick.pid"},
      {"relative", "relative/teskpick.pid"},
      {"/run/\xff", "/run/\xff/teskpick.pid"},
  };
  for (const auto& [runtime_dir, want] : cases) {
    ScopedEnv env;
    if (runtime_dir) {
      env.set("XDG_RUNTIME_DIR", *runtime_dir);
    } else {
      env.unset("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(lock_file_path("teskpick"), want) << testing::PrintToString(runtime_dir);
  }
}

class InstanceLockTest : public testing::Test {
 protected:
  InstanceLockTest() { env_.set("XDG_RUNTIME_DIR", dir_.str()); }

  // Must match what lock_file_path("teskpick") gives for the directory set in the constructor.
  std::string path() const { return dir_ / "teskpick.pid"; }

  // The real lock request; signalling only recorded.
  LockOperations recording() {
    LockOperations operations;
    // Pids such as 4242 in these tests may belong to a live process, so nothing is really
    // signalled. The lambda holds `this`: the operations must not outlive the fixture.
    operations.signal_holder = [this](std::uint32_t pid) { signalled_.push_back(pid); };
    return operations;
  }

  TempDir dir_;
  ScopedEnv env_;
  std::vector<std::uint32_t> signalled_;
};

TEST_F(InstanceLockTest, FirstRunRecordsItsIdInAPrivateFile) {
  // With nothing masked, the 0600 checked below has to come from the lock's own code; a umask of
  // 077 would turn even 0666 into 0600 and hide the difference.
  const ScopedUmask no_mask(0);
  auto outcome = acquire_instance_lock("teskpick", recording());
  ASSERT_TRUE(outcome.has_value()) << os_error_text(outcome.error());
  auto* lock = std::get_if<InstanceLock>(&*outcome);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->path(), path());
  EXPECT_EQ(read_file(path()), std::to_string(::getpid()));
  struct stat status {};
  ASSERT_EQ(::stat(path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_TRUE(lock_is_taken(path()));
  // Nothing started by the picker may inherit the lock.
  EXPECT_NE(::fcntl(lock->fd(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(signalled_.empty());

  lock->release();
  EXPECT_FALSE(std::filesystem::exists(path()));
  // The first repeat finds no file, the next one finds a new file under the old name.
  lock->release();
  write_file(path(), "kept");  // a later instance's file is not touched by a second release
  lock->release();
  EXPECT_EQ(read_file(path()), "kept");
}

TEST_F(InstanceLockTest, LockMovedOutOfTheOutcomeIsReleasedOnce) {
  std::optional<InstanceLock> kept;
  {
    auto outcome = acquire_instance_lock("teskpick", recording());
    ASSERT_TRUE(outcome.has_value());
    // The moved-from lock dies with `outcome` at the end of this block and must neither remove the
    // file nor drop the lock.
    kept.emplace(std::move(std::get<InstanceLock>(*outcome)));
  }
  EXPECT_TRUE(lock_is_taken(path()));
  EXPECT_EQ(read_file(path()), std::to_string(::getpid()));
  kept.reset();
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_FALSE(lock_is_taken(path()));
}

TEST_F(InstanceLockTest, StaleFileIsTakenOver) {
  // Nobody holds an flock on this file, so its text does not count. It is also longer than a Linux
  // pid can be, so the comparison below would show any old digits left behind.
  write_file(path(), "99999999\n");
  auto attempt = try_instance_lock("teskpick");
  ASSERT_TRUE(attempt.has_value());
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(*attempt));
  EXPECT_EQ(read_file(path()), std::to_string(::getpid()));
}

TEST_F(InstanceLockTest, HeldLockNamesItsHolder) {
  // `pid` is what the attempt reports, `signalled` whether acting on it is allowed. The two differ
  // outside 1 to 2147483647: read as a signed 32-bit pid, 4294967295 is -1 and 2147483648 is
  // negative too.
  const struct {
    std::string content;
    std::optional<std::uint32_t> pid;
    bool signalled;
  } cases[] = {
      {"4242", 4242, true},
      {" 4242\n", 4242, true},
      {"+17", 17, true},
      {"2147483647", 2147483647, true},
      {"", std::nullopt, false},
      {"-5", std::nullopt, false},
      {"12 34", std::nullopt, false},
      // `kill` would take these for this process's group and for every process.
      {"0", 0, false},
      {"4294967295", 4294967295u, false},
      {"2147483648", 2147483648u, false},
  };
  for (const auto& c : cases) {
    // Destroyed at the end of each pass, which frees the lock for the next case's child.
    Holder holder(path(), c.content);
    ASSERT_TRUE(holder.ready());

    auto attempt = try_instance_lock("teskpick", recording());
    ASSERT_TRUE(attempt.has_value()) << os_error_text(attempt.error());
    ASSERT_TRUE(std::holds_alternative<LockHeld>(*attempt)) << testing::PrintToString(c.content);
    EXPECT_EQ(std::get<LockHeld>(*attempt).pid, c.pid) << testing::PrintToString(c.content);

    signalled_.clear();
    auto outcome = acquire_instance_lock("teskpick", recording());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<AlreadyRunning>(*outcome));
    EXPECT_EQ(signalled_,
              c.signalled ? std::vector<std::uint32_t>{*c.pid} : std::vector<std::uint32_t>{})
        << testing::PrintToString(c.content);
    // The losing attempts must not truncate the file before they own the lock.
    EXPECT_EQ(read_file(path()), c.content);
  }
}

TEST_F(InstanceLockTest, SecondRunTerminatesTheHolderThroughKill) {
  Holder first(path(), std::nullopt);
  ASSERT_TRUE(first.ready());
  const std::string first_id = std::to_string(first.pid());

  // Default operations: here the signal is really sent, so the holder has to be a separate
  // process.
  auto second = acquire_instance_lock("teskpick");
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<AlreadyRunning>(*second));
  // `kill` has been waited for, so the signal is already on its way; the holder does not
  // wait for anything but to be let go or killed.
  const int status = first.finish();
  // A child that was merely let go would have ended with _exit(0) and fail this check.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(path()), first_id);

  // The killed holder could not remove its file, but the kernel dropped its flock when it died,
  // and finish() has already collected it. The leftover text is therefore stale and gets replaced.
  auto third = try_instance_lock("teskpick");
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*third));
  EXPECT_EQ(read_file(path()), std::to_string(::getpid()));
}

TEST_F(InstanceLockTest, MissingRuntimeDirectoryIsASystemError) {
  env_.set("XDG_RUNTIME_DIR", dir_ / "missing");
  auto outcome = acquire_instance_lock("teskpick", recording());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, ENOENT);
  EXPECT_EQ(lock_unavailable_message(outcome.error()),
            "teskpick: single-instance lock unavailable (No such file or directory (os error "
            "2)); continuing without it\n");
}

TEST_F(InstanceLockTest, RefusesWhatIsNotItsOwnRegularFile) {
  const std::string target = dir_ / "target";
  // ELOOP is what open() gives for a link it was told not to follow, and EISDIR for a directory
  // opened for writing. The FIFO has mode 0600 and belongs to this user, so its EACCES does not
  // come from its permissions.
  const struct {
    const char* what;
    void (*make)(const std::string& path, const std::string& target);
    int error;
  } cases[] = {
      {"link to a file",
       [](const std::string& path, const std::string& target) {
         std::filesystem::create_symlink(target, path);
       },
       ELOOP},
      {"dangling link",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_symlink("/nonexistent/elsewhere", path);
       },
       ELOOP},
      {"fifo", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); },
       EACCES},
      {"directory",
       [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
       EISDIR},
  };
  for (const auto& c : cases) {
    write_file(target, "4242");
    c.make(path(), target);
    auto outcome = acquire_instance_lock("teskpick", recording());
    ASSERT_FALSE(outcome.has_value()) << c.what;
    EXPECT_EQ(outcome.error().code, c.error) << c.what;
    // Following the link would have replaced this text with a pid, or taken 4242 as a process to
    // signal.
    EXPECT_EQ(read_file(target), "4242") << c.what;
    EXPECT_TRUE(signalled_.empty()) << c.what;
    // Removes the link itself, not its target, and clears the path for the next case.
    std::filesystem::remove(path());
  }
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/elsewhere"));
}

TEST_F(InstanceLockTest, RefusesAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // Any id but 0 serves, since past the skip this process runs as root.
  constexpr uid_t kOther = 65534;
  write_file(path(), "4242");
  ASSERT_EQ(::chown(path().c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(path().c_str(), 0666), 0);
  // The system itself would let this process open it: the refusal is the lock's own.
  ASSERT_TRUE(UniqueFd(::open(path().c_str(), O_RDWR | O_CLOEXEC)));

  auto outcome = acquire_instance_lock("teskpick", recording());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(lock_unavailable_message(outcome.error()),
            "teskpick: single-instance lock unavailable (Permission denied (os error 13)); "
            "continuing without it\n");
  EXPECT_TRUE(signalled_.empty());
  EXPECT_EQ(read_file(path()), "4242");
  EXPECT_FALSE(lock_is_taken(path()));
}

TEST_F(InstanceLockTest, RefusesALinkPlantedInTmp) {
  env_.unset("XDG_RUNTIME_DIR");
  // The pid in the name keeps this test, which works in the shared /tmp, away from a running
  // picker's lock and from parallel test runs.
  const std::string name = "teskpick-test-" + std::to_string(::getpid());
  const std::string planted = "/tmp/" + name + ".pid";
  ASSERT_EQ(lock_file_path(name), planted);
  const std::string target = dir_ / "victim";
  std::filesystem::create_symlink(target, planted);

  auto outcome = acquire_instance_lock(name, recording());
  // Done before the assertions, so that a failing one leaves no link in /tmp.
  std::filesystem::remove(planted);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, ELOOP);
  // The target never existed, so creating the lock file through the link would show here.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(InstanceLockTest, OnlyAWouldBlockRequestMeansHeld) {
  const struct {
    int error;
    bool held;
  } cases[] = {{EWOULDBLOCK, true}, {ENOLCK, false}, {EINVAL, false}, {EINTR, false}};
  write_file(path(), "4242");
  for (const auto& c : cases) {
    auto operations = recording();
    // Nobody holds the lock in this test; the returned errno value alone decides the outcome.
    // EINTR is passed on as an error like the others, not taken for a holder.
    operations.request_lock = [&c](int) { return c.error; };
    signalled_.clear();
    auto outcome = acquire_instance_lock("teskpick", operations);
    if (c.held) {
      ASSERT_TRUE(outcome.has_value()) << c.error;
      EXPECT_TRUE(std::holds_alternative<AlreadyRunning>(*outcome));
      EXPECT_EQ(signalled_, std::vector<std::uint32_t>{4242});
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.error;
      EXPECT_EQ(outcome.error().code, c.error);
      EXPECT_TRUE(signalled_.empty()) << c.error;
    }
    EXPECT_EQ(read_file(path()), "4242") << c.error;
  }
}

}  // namespace
}  // namespace teskpick
