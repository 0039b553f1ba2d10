// What is kept of a child's output: all of it within a limit, or only its end.
#include "bounded_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teskpick {
namespace {

TEST(AppendWithin, TakesAllUpToTheLimitAndNothingBeyond) {
  struct Case {
    std::string kept;
    std::string more;
    bool taken;
  };
  const Case cases[] = {
      {"", "", true},       {"", "abcd", true}, {"ab", "cd", true},   {"ab", "cde", false},
      {"", "abcde", false}, {"abcd", "", true}, {"abcd", "e", false},
  };
  for (const auto& [kept, more, taken] : cases) {
    std::string text = kept;
    EXPECT_EQ(append_within(text, more, 4), taken) << kept << " + " << more;
    EXPECT_EQ(text, taken ? kept + more : kept) << kept << " + " << more;
  }
}

TEST(AppendKeepingEnd, KeepsTheLastBytesOfAllThatCame) {
  const std::vector<std::vector<std::string>> pieces = {
      {"ab", "cd"},      {"abcdef"}, {"abc", "defgh", "ij"}, {"a", "b", "c", "d", "e", "f", "g"},
      {"abcd", "", "e"}, {},
  };
  for (const auto& parts : pieces) {
    std::string kept;
    std::string all;
    for (const auto& part : parts) {
      append_keeping_end(kept, part, 4);
      all += part;
      EXPECT_LE(kept.size(), 4u) << all;
    }
    EXPECT_EQ(kept, all.substr(all.size() > 4 ? all.size() - 4 : 0)) << all;
  }
}

}  // namespace
}  // namespace teskpick
