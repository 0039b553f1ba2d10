#include "utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xc3\xa9t\xc3\xa9", true},     // été
      {"\xe2\x82\xac", true},          // €
      {"\xf0\x9f\x98\x80", true},      // 😀
      {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
      {std::string("a\0b", 3), true},  // NUL is a character
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf0\x80\x80\xaf", false},  // overlong, four bytes
      {"\xf5\x80\x80\x80", false},  // no such lead byte
      {"\xef\xbf\xbf", true},       // U+FFFF
      {"\xe2\x82", false},          // cut short
      {"\x80", false},              // lone continuation
      {"\xc3\x28", false},          // bad continuation
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(tesk::is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
  }
}

// Long runs of ASCII are passed over a block at a time: whatever follows or breaks them,
// at any place in a block or across two, is judged as it is anywhere else.
TEST(Utf8, AnythingWithinLongAsciiRunsIsJudgedAsAlone) {
  const std::pair<std::string, bool> inserts[] = {
      {"\xc3\xa9", true},          // é
      {"\xf0\x9f\x98\x80", true},  // 😀
      {"\xff", false},
      {"\x80", false},
      {"\xe2\x82", false},  // cut short by the ASCII after it
      {"\xed\xa0\x80", false},
  };
  const std::string run(40, 'a');
  for (const auto& [insert, valid] : inserts) {
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string text = run.substr(0, at) + insert + run.substr(at);
      EXPECT_EQ(tesk::is_valid_utf8(text), valid) << testing::PrintToString(insert) << " at " << at;
    }
    EXPECT_EQ(tesk::is_valid_utf8(run + insert), valid) << "after the run";
  }
  EXPECT_FALSE(tesk::is_valid_utf8(run + "\xf0\x9f\x98")) << "cut short at the very end";
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path", "plain/path"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82x", "\xef\xbf\xbdx"},            // one cut-short character
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},  // two bytes that start nothing
      {"\xf0\x9f\x98", "\xef\xbf\xbd"},          // cut at the end
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [bytes, want] : cases) {
    EXPECT_EQ(tesk::to_lossy_utf8(bytes), want) << testing::PrintToString(bytes);
  }
}

}  // namespace
