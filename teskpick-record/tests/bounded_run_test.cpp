// The helper program's start: what it inherits of the recorder besides its input.
#include <gtest/gtest.h>
#include <signal.h>

#include "bounded_run.hpp"

namespace teskpick {
namespace {

// The watcher blocks SIGTERM and SIGINT to read them from a signalfd; a blocked signal
// would stay blocked through the exec, and the converter could then not be ended by them.
TEST(BoundedRun, TheProgramStartsWithNoSignalBlocked) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigset_t before;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &before), 0);
  const auto ran = run_bounded("/usr/bin/grep", {"^SigBlk:", "/proc/self/status"}, "",
                               {std::chrono::seconds(30), 4096, 4096});
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->out, "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace teskpick
