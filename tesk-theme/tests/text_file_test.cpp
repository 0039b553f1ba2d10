/*
 * Writes files into a temporary directory and checks that read_utf8_file gives back either the
 * complete text or nullopt.
 */
#include "text_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace tesk {
namespace {

using testing_support::TempDir;

TEST(ReadUtf8File, WholeFileOrNone) {
  const TempDir dir;
  const std::string big(100'000, 'x');  // more than one read
  // The stream is a temporary, closed and flushed at the end of this statement, before anything
  // reads the file.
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
