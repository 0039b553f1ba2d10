/*
 * Checks how the home, data and cache directories follow from the environment, and how paths are
 * joined. The table cases set variables through ScopedEnv; the case of a user without a password
 * entry runs in a forked child, because a root process that gives up its user id cannot take it
 * back.
 */
#include "base_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "scoped_env.hpp"

namespace {

using testing_support::ScopedEnv;
using Opt = std::optional<std::string>;

// An empty optional is an unset variable on the way in and no directory on the way out; "" is a
// variable set to nothing.
struct DirCase {
  const char* name;
  Opt home;
  Opt xdg_data;
  Opt xdg_cache;
  Opt want_data;
  Opt want_cache;
};

class BaseDirsTable : public testing::TestWithParam<DirCase> {};

TEST_P(BaseDirsTable, FollowsTheEnvironment) {
  const DirCase& c = GetParam();
  ScopedEnv env;
  auto apply = [&](const char* name, const Opt& value) {
    if (value) {
      env.set(name, *value);
    } else {
      env.unset(name);
    }
  };
  apply("HOME", c.home);
  apply("XDG_DATA_HOME", c.xdg_data);
  apply("XDG_CACHE_HOME", c.xdg_cache);
  EXPECT_EQ(tesk::data_home(), c.want_data);
  EXPECT_EQ(tesk::cache_home(), c.want_cache);
}

// In "bytes_kept" neither path is valid UTF-8, yet both must come back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseDirsTable,
    testing::Values(
        DirCase{"plain_home", "/home/u", {}, {}, "/home/u/.local/share", "/home/u/.cache"},
        DirCase{"relative_home_kept", "home/u", {}, {}, "home/u/.local/share", "home/u/.cache"},
        DirCase{"home_with_slash", "/home/u/", {}, {}, "/home/u/.local/share", "/home/u/.cache"},
        DirCase{"relative_xdg_ignored", "/home/u", "data", "cache", "/home/u/.local/share",
                "/home/u/.cache"},
        DirCase{"empty_xdg_ignored", "/home/u", "", "", "/home/u/.local/share", "/home/u/.cache"},
        DirCase{"absolute_xdg_unchecked", "/home/u", "/srv/d", "/var/cache/u", "/srv/d",
                "/var/cache/u"},
        DirCase{"bytes_kept",
                "/home/\xff\xfe",
                {},
                "/c/\xc3(",
                "/home/\xff\xfe/.local/share",
                "/c/\xc3("}),
    [](const testing::TestParamInfo<DirCase>& info) { return std::string(info.param.name); });

TEST(HomeDirectory, EmptyHomeFallsBackToThePasswordDatabase) {
  ScopedEnv env;
  env.set("HOME", "");
  // The password database knows the user running the tests.
  const auto home = tesk::home_directory();
  ASSERT_TRUE(home.has_value());
  EXPECT_FALSE(home->empty());
}

// A user id without a password entry: with HOME unset there is no directory at all.
TEST(HomeDirectory, UnknownUserWithoutHomeGivesNone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change to an unknown user id";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    // Exit code 3 sets a failed setuid apart from 1, a directory found where none should be.
    if (setuid(54329) != 0) _exit(3);
    const bool none = !tesk::home_directory() && !tesk::data_home() && !tesk::cache_home();
    _exit(none ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An absolute part replaces the base, a slash is added only after a non-empty base that lacks one,
// and dots and doubled slashes stay as they are.
TEST(JoinPath, Rules) {
  struct {
    const char* base;
    const char* part;
    const char* want;
  } cases[] = {
      {"/home/u", ".local/share", "/home/u/.local/share"},
      {"/home/u/", ".cache", "/home/u/.cache"},
      {"", "x", "x"},
      {"/home/u", "/abs", "/abs"},
      {"a//", "./b/../c", "a//./b/../c"},
      {"~", "x", "~/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tesk::join_path(c.base, c.part), c.want) << c.base << " + " << c.part;
  }
}

}  // namespace
