// A search's bound: a pattern linear in the text answers over the largest text kept, and
// only one that backtracks without end is stopped.
#include <gtest/gtest.h>

#include <string>

#include "icu_regex.hpp"

namespace teskpick {
namespace {

constexpr std::size_t kLargestText = 5 * 1024 * 1024;

// Prose with numbers in it, none of six digits, as a large copy of a log or a book is.
std::string ordinary_text(std::size_t bytes) {
  static constexpr std::string_view kParagraph =
      "In 1998 the committee met 42 times; minutes were kept for 37 of them. The quick brown "
      "fox jumps over the lazy dog, and the archive on shelf 7 holds 12500 letters.\n"
      "Error 404 at line 1337: connection reset by peer (retry 3 of 5), see ticket 88213.\n";
  std::string text;
  text.reserve(bytes + kParagraph.size());
  while (text.size() < bytes) text += kParagraph;
  text.resize(bytes);
  return text;
}

std::string outcome(const std::expected<bool, RegexError>& found) {
  if (found) return *found ? "found" : "not found";
  return found.error() == RegexError::TooCostly ? "too costly" : "failed";
}

TEST(IcuRegexBound, ALinearPatternAnswersOverTheLargestTextAndARunawayOneIsStopped) {
  const std::string prose = ordinary_text(kLargestText);
  const std::string prose_with_code = prose.substr(0, kLargestText - 16) + " order ab123456.";
  const std::string prose_with_password = "Password: " + prose.substr(10);
  struct Case {
    const char* pattern;
    const std::string& text;
    const char* outcome;
  };
  const std::string runaway = std::string(4096, 'a') + "!";
  const std::string runaway_pairs = std::string(64, 'x') + "z";
  const Case cases[] = {
      {"[a-z]+[0-9]{6}", prose, "not found"},
      {"[a-z]+[0-9]{6}", prose_with_code, "found"},
      {"(?i)^password:", prose, "not found"},
      {"(?i)^password:", prose_with_password, "found"},
      {"\\b[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{4}\\b", prose, "not found"},
      {"(a+)+$", runaway, "too costly"},
      {"(x+x+)+y", runaway_pairs, "too costly"},
  };
  for (const auto& [pattern, text, expected] : cases) {
    const auto regex = IcuRegex::compile(pattern);
    ASSERT_TRUE(regex.has_value()) << pattern << ": " << regex.error();
    EXPECT_EQ(outcome(regex->search(text)), expected)
        << pattern << " over " << text.size() << " bytes";
  }
}

// The same bound for a whole match, as --ignore-app asks.
TEST(IcuRegexBound, AWholeMatchIsBoundTheSameWay) {
  const auto linear = IcuRegex::compile("[a-z0-9 .,;:()\\n'A-Z]+");
  ASSERT_TRUE(linear.has_value()) << linear.error();
  EXPECT_EQ(outcome(linear->matches_whole(ordinary_text(kLargestText))), "found");
  const auto runaway = IcuRegex::compile("(a|aa)+");
  ASSERT_TRUE(runaway.has_value()) << runaway.error();
  EXPECT_EQ(outcome(runaway->matches_whole(std::string(4096, 'a') + "b")), "too costly");
}

}  // namespace
}  // namespace teskpick
