#include <gtest/gtest.h>

#include <string>

#include "content_hash.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;

// The FIPS 180-2 example and the empty message; the zero byte shows that the length,
// not the first zero, ends the content.
TEST(ContentHash, IsLowercaseHexSha256OfEveryByte) {
  const std::pair<std::string, const char*> cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"a\0b"s, "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(content_hash(bytes), want) << bytes.size();
}

}  // namespace
}  // namespace teskpick
