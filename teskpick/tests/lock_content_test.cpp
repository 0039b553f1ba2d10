#include "lock_content.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

TEST(ParseLockContent, RecordedProcessId) {
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"1234", 1234},
      {"1234\n", 1234},
      {"\r\n  42 \t\r\n", 42},
      {"+77", 77},
      {"007", 7},
      {"0", 0},
      {"4294967295", 4294967295u},
      // Unicode White_Space beyond ASCII: NEL, no-break space, ideographic space, line
      // separator; vertical tab and form feed too.
      {"\xc2\x85\xc2\xa0"
       "12\xe3\x80\x80\xe2\x80\xa8",
       12},
      {"\x0b\x0c"
       "12\x0b",
       12},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-5", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      // Not White_Space: zero-width space, byte-order mark, information separator.
      {"\xe2\x80\x8b"
       "12",
       std::nullopt},
      {"\xef\xbb\xbf"
       "12",
       std::nullopt},
      {"\x1c"
       "12",
       std::nullopt},
      // Fullwidth digits are not ASCII digits.
      {"\xef\xbc\x91\xef\xbc\x92", std::nullopt},
      // Bytes that are not UTF-8 make the whole text empty.
      {"12\xff", std::nullopt},
      {"\x85"
       "12",
       std::nullopt},
      {std::string("12\0", 3), std::nullopt},
  };
  for (const auto& [content, want] : cases) {
    EXPECT_EQ(parse_lock_content(content), want) << testing::PrintToString(content);
  }
}

}  // namespace
}  // namespace teskpick
