#include "text_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace tesk {
namespace {

using testing_support::TempDir;

TEST(Utf8, Validation) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {std::string("a\0b", 3), true},
      {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", true},  // U+FFFF, U+10FFFF
      {"\xff", false},
      {"\x80", false},  // continuation without a lead
      {"\xc3", false},  // cut short
      {"\xe2\x82", false},
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong
      {"\xf0\x80\x80\xaf", false},  // overlong
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xc3\x28", false},  // second byte not a continuation
      {"\xe2\x82\x28", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(ReadUtf8File, WholeFileOrNone) {
  const TempDir dir;
  const std::string big(100'000, 'x');  // more than one read
  std::ofstream(dir / "big") << big;
  std::ofstream(dir / "empty");
  std::ofstream(dir / "latin1") << "caf\xe9";
  EXPECT_EQ(read_utf8_file(dir / "big"), big);
  EXPECT_EQ(read_utf8_file(dir / "empty"), "");
  EXPECT_EQ(read_utf8_file(dir / "latin1"), std::nullopt);
  EXPECT_EQ(read_utf8_file(dir / "missing"), std::nullopt);
  EXPECT_EQ(read_utf8_file(dir.str()), std::nullopt);  // a directory
}

}  // namespace
}  // namespace tesk
