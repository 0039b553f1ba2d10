/*
 * Runs theme_file_path under a controlled environment for each row of a table, and checks which
 * spellings of a path same_path takes as equal.
 */
#include "theme_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoped_env.hpp"

namespace {

using Opt = std::optional<std::string>;

TEST(ThemeFilePath, RuntimeThenCacheThenTmp) {
  // A runtime directory that is empty, unset or not UTF-8 is passed over for the cache; a relative
  // one is still used.
  const struct {
    Opt runtime;
    Opt home;
    Opt cache;
    const char* want;
  } cases[] = {
      {"/run/user/1000", "/home/u", {}, "/run/user/1000/tesk/theme.css"},
      {"/run/user/1000/", "/home/u", {}, "/run/user/1000/tesk/theme.css"},
      {"relative/run", "/home/u", {}, "relative/run/tesk/theme.css"},
      {"", "/home/u", {}, "/home/u/.cache/tesk/theme.css"},
      {{}, "/home/u", "/var/cache/u", "/var/cache/u/tesk/theme.css"},
      {"/run/\xff", "/home/u", {}, "/home/u/.cache/tesk/theme.css"},  // not UTF-8
  };
  for (const auto& c : cases) {
    // Built anew for each row, with all three variables set or unset below, so neither the
    // session's values nor the previous row's can leak in.
    testing_support::ScopedEnv env;
    for (const auto& [name, value] :
         {std::pair{"XDG_RUNTIME_DIR", c.runtime}, std::pair{"HOME", c.home},
          std::pair{"XDG_CACHE_HOME", c.cache}}) {
      if (value) {
        env.set(name, *value);
      } else {
        env.unset(name);
      }
    }
    EXPECT_EQ(tesk::theme_file_path(), c.want) << c.runtime.value_or("(unset)");
  }
}

// Doubled and trailing slashes make no difference, while a "." component does.
TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(tesk::same_path("/run/u/tesk/theme.css", "/run/u/tesk/theme.css"));
  EXPECT_TRUE(tesk::same_path("/run//u/tesk/theme.css", "/run/u/tesk/theme.css/"));
  EXPECT_FALSE(tesk::same_path("/run/u/tesk/theme.css", "run/u/tesk/theme.css"));
  EXPECT_FALSE(tesk::same_path("/run/u/tesk/theme.css", "/run/u/tesk/theme.css.tmp"));
  EXPECT_FALSE(tesk::same_path("/run/u/./tesk/theme.css", "/run/u/tesk/theme.css"));
}

}  // namespace
