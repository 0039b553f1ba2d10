// A PNG is read through before it is kept as it is: whole ones of any shape pass, and
// what claims too much or ends early does not.
#include "png_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "crafted_images.hpp"
#include "image_bytes.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using testing_support::black_png;
using testing_support::png_chunk;
using testing_support::PngShape;

std::expected<ImageSize, ImageRejection> check(const std::string& bytes) {
  return check_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(CheckPng, WholeImagesOfEveryShapePass) {
  const PngShape shapes[] = {
      {1, 1, 8, 6, false}, {5, 3, 8, 2, false}, {5, 3, 8, 6, true},     {13, 7, 1, 0, false},
      {13, 7, 2, 0, true}, {9, 9, 16, 6, true}, {300, 2, 16, 4, false}, {1, 300, 8, 0, true},
  };
  for (const auto& shape : shapes) {
    const auto checked = check(black_png(shape));
    const std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             " depth " + std::to_string(shape.bit_depth) + " type " +
                             std::to_string(shape.color_type) +
                             (shape.interlaced ? " interlaced" : "");
    ASSERT_TRUE(checked.has_value()) << name << ": " << checked.error().detail;
    EXPECT_EQ(*checked, (ImageSize{shape.width, shape.height})) << name;
  }
  EXPECT_EQ(check(testing_record::kPng), (ImageSize{1, 1}));
  // Bytes after IEND are no part of the image; many programs leave some.
  EXPECT_TRUE(check(black_png({5, 3}) + "trailing bytes").has_value());
  // A text of 1 MiB, compressed.
  const std::string text = "Comment\0\0"s + testing_support::deflated(std::string(1 << 20, 'Z'));
  EXPECT_TRUE(check(black_png({5, 3}, {png_chunk("zTXt", text)})).has_value());
}

TEST(CheckPng, RefusesWhatClaimsMoreThanTheLimits) {
  for (const ImageSize claimed : {ImageSize{60000, 60000}, ImageSize{10001, 10000},
                                  ImageSize{70000, 1}, ImageSize{1, 70000}}) {
    const auto checked = check(testing_support::png_claiming(claimed.width, claimed.height));
    ASSERT_FALSE(checked.has_value()) << claimed.width << "x" << claimed.height;
    EXPECT_EQ(checked.error().reason, ImageRejection::Reason::TooLarge);
    EXPECT_EQ(checked.error().claimed, claimed);
  }
}

TEST(CheckPng, RefusesWhatDoesNotDecodeToItsEnd) {
  const std::string whole = black_png({40, 30});
  const std::string iend = png_chunk("IEND", "");
  std::string bad_idat_crc = whole;
  bad_idat_crc[whole.size() - iend.size() - 1] ^= 0x01;
  // The zlib stream's own checksum wrong, the chunk's CRC made anew.
  const std::size_t idat_at = whole.find("IDAT") - 4;
  std::string idat_data = whole.substr(idat_at + 8, whole.size() - iend.size() - idat_at - 12);
  idat_data.back() ^= 0x01;
  const std::string bad_adler = whole.substr(0, idat_at) + png_chunk("IDAT", idat_data) + iend;
  auto text_chunk = png_chunk("tEXt", "Comment\0hello"s);
  text_chunk.back() ^= 0x01;
  const std::string bomb = "Comment\0\0"s + testing_support::deflated(std::string(16 << 20, 'Z'));

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"signature alone", std::string(testing_support::kPngSignature)},
      {"text behind the signature",
       std::string(testing_support::kPngSignature) + "not a picture at all\n"},
      {"cut off in the header", whole.substr(0, 20)},
      {"cut off in the image data", whole.substr(0, whole.size() - iend.size() - 10)},
      {"without IEND", whole.substr(0, whole.size() - iend.size())},
      {"image data with a wrong CRC", bad_idat_crc},
      {"image data with a wrong checksum", bad_adler},
      {"a text with a wrong CRC", black_png({5, 3}, {text_chunk})},
      {"too few rows", testing_support::png_claiming(16, 2)},
      {"a text that inflates to 16 MiB", black_png({5, 3}, {png_chunk("zTXt", bomb)})},
  };
  for (const auto& [name, bytes] : cases) {
    const auto checked = check(bytes);
    ASSERT_FALSE(checked.has_value()) << name;
    EXPECT_EQ(checked.error().reason, ImageRejection::Reason::Undecodable) << name;
    EXPECT_NE(checked.error().detail, "") << name;
  }
}

}  // namespace
}  // namespace teskpick
