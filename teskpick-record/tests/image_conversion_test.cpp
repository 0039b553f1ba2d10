// Images of other formats kept as PNG: decoded whole, or not kept at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clip_kind.hpp"
#include "crafted_images.hpp"
#include "image_bytes.hpp"
#include "image_conversion.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using testing_record::decoded_size;
using testing_record::kHeight;
using testing_record::kWidth;
using testing_record::PixelSize;

TEST(ConvertToPng, GivesAPngOfTheSameImage) {
  struct Case {
    const char* mime_type;
    std::string bytes;
    PixelSize size{kWidth, kHeight};
  };
  const Case cases[] = {
      {"image/jpeg", testing_record::kJpeg},
      {"image/gif", testing_record::kGif},
      {"image/bmp", testing_record::kBmp},
      {"image/webp", testing_record::kWebp},
      // Rows in their hundreds, each reported as it is decoded.
      {"image/jpeg", testing_record::noisy_jpeg(800), {800, 800}},
      // Codes that grow to 12 bits, a table cleared when full, runs of one colour.
      {"image/gif", testing_support::gif_compressed(300, 200), {300, 200}},
      // The rest of the screen is the background: the frame is whole.
      {"image/gif", testing_support::gif_with_frame(40, 30, {10, 10, 5, 5, 25}), {40, 30}},
      // The rows in four passes, every eighth first.
      {"image/gif", testing_support::gif_with_frame(40, 30, {0, 0, 40, 30, 1200, true}), {40, 30}},
  };
  for (const auto& [mime_type, bytes, size] : cases) {
    const auto png = convert_to_png(bytes, mime_type);
    if (!testing_record::pixbuf_reads(mime_type)) {
      EXPECT_FALSE(png.has_value()) << mime_type << " without a loader is not kept";
      continue;
    }
    ASSERT_TRUE(png.has_value()) << mime_type << " " << size.width << ": " << png.error().detail;
    EXPECT_EQ(image_signature(*png), ClipKind::Png) << mime_type;
    EXPECT_EQ(decoded_size(*png), size) << mime_type;
  }
}

TEST(ConvertToPng, KeepsNothingOfWhatDoesNotDecodeWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* mime_type;
    const char* says = nullptr;  // the detail, where it is the converter's own
  };
  const std::string& jpeg = testing_record::kJpeg;
  const std::string& gif = testing_record::kGif;
  const std::string noisy_jpeg = testing_record::noisy_jpeg(800);
  const char* no_pixels = "it holds no pixel data";
  const std::string eleven_bit_gif = testing_support::with_gif_pixel_bits(
      testing_support::gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}), 11);
  const char* rows_end = "its rows end early";
  const Case cases[] = {
      // Closing the loader makes up the rows the data does not reach, in grey.
      {"JPEG cut after 2000 bytes", noisy_jpeg.substr(0, 2000), "image/jpeg", rows_end},
      {"JPEG cut halfway through its rows", noisy_jpeg.substr(0, noisy_jpeg.size() / 2),
       "image/jpeg", rows_end},
      // The loader reports the frame's whole area whatever its codes hold.
      {"GIF of 10000x10000 without pixels",
       testing_support::gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}), "image/gif",
       no_pixels},
      {"GIF of 100x100 with one pixel", testing_support::gif_claiming(100, 100), "image/gif",
       rows_end},
      {"GIF whose codes end halfway", testing_support::gif_with_frame(40, 30, {0, 0, 40, 30, 600}),
       "image/gif", rows_end},
      {"interlaced GIF whose codes end halfway",
       testing_support::gif_with_frame(40, 30, {0, 0, 40, 30, 600, true}), "image/gif", rows_end},
      {"GIF of 10000x10000 without a frame", testing_support::gif_without_frame(10000, 10000),
       "image/gif", no_pixels},
      // gdk-pixbuf takes codes of up to 11 bits a pixel, and the frame for whole again.
      {"GIF of 10000x10000 whose pixels take 11 bits", eleven_bit_gif, "image/gif",
       "its pixels take more than 8 bits"},
      {"JPEG cut off in its tables", jpeg.substr(0, jpeg.size() / 2), "image/jpeg"},
      {"JPEG signature and then junk", "\xff\xd8\xff"s + std::string(64, 'x'), "image/jpeg"},
      // The loader has drawn part of the picture by the time the data runs out.
      {"GIF without its last pixels", gif.substr(0, gif.size() - 8), "image/gif"},
      {"GIF taken for a JPEG", gif, "image/jpeg"},
      {"a type no loader reads", testing_record::kPng, "image/x-teskpick-unknown"},
      // The BMP loader itself takes this for a whole image, its missing rows left blank.
      {"BMP whose rows end early", testing_support::bmp_claiming(100, 100, 1000), "image/bmp"},
      {"BMP from the top down whose rows end early", testing_support::bmp_claiming(100, -100, 1000),
       "image/bmp"},
  };
  for (const auto& [name, bytes, mime_type, says] : cases) {
    const auto png = convert_to_png(bytes, mime_type);
    ASSERT_FALSE(png.has_value()) << name;
    EXPECT_EQ(png.error().reason, ImageRejection::Reason::Undecodable) << name;
    EXPECT_NE(png.error().detail, "") << name;
    if (says) {
      EXPECT_EQ(png.error().detail, says) << name;
    }
  }
}

TEST(ConvertToPng, ABitmapIsWholeWhenEveryRowIsThere) {
  for (const int height : {7, -7}) {
    const auto png = convert_to_png(testing_support::bmp_claiming(9, height, 7 * 28), "image/bmp");
    ASSERT_TRUE(png.has_value()) << height << ": " << png.error().detail;
    EXPECT_EQ(decoded_size(*png), (PixelSize{9, 7}));
  }
}

// Each of these is a few dozen bytes; decoded, they would take gigabytes.
TEST(ConvertToPng, RefusesWhatClaimsMoreThanTheLimitsBeforeDecoding) {
  struct Case {
    std::string bytes;
    const char* mime_type;
    ImageSize claimed;
  };
  const Case cases[] = {
      {testing_support::gif_claiming(20000, 20000), "image/gif", {20000, 20000}},
      {testing_support::gif_claiming(10001, 10000), "image/gif", {10001, 10000}},
      {testing_support::gif_with_frame(40, 30, {0, 0, 20000, 20000, 1}),
       "image/gif",
       {20000, 20000}},
      {testing_support::bmp_claiming(20000, 20000, 1000), "image/bmp", {20000, 20000}},
      {testing_support::bmp_claiming(70000, 1, 1000), "image/bmp", {70000, 1}},
  };
  for (const auto& [bytes, mime_type, claimed] : cases) {
    const auto png = convert_to_png(bytes, mime_type);
    ASSERT_FALSE(png.has_value()) << mime_type << " " << claimed.width;
    EXPECT_EQ(png.error().reason, ImageRejection::Reason::TooLarge);
    EXPECT_EQ(png.error().claimed, claimed);
  }
}

TEST(SkipMessage, SaysWhyOnOneLine) {
  EXPECT_EQ(skip_message({ImageRejection::Reason::TooLarge, {60000, 60000}, {}}, "image/png"),
            "skipped an image/png of 60000x60000 pixels: more than 100000000 pixels or 65535 on "
            "a side");
  EXPECT_EQ(skip_message({ImageRejection::Reason::Undecodable, {}, "bad\nheader"}, "image/gif"),
            "skipped an image/gif that does not decode completely: bad header");
}

// As a camera writes it: the pixels stored on their side, with an Exif tag (orientation
// 6) that tells viewers to turn them a quarter clockwise.
std::string with_orientation_tag(const std::string& jpeg) {
  const std::string app1 =
      "\xff\xe1\x00\x22"
      "Exif\0\0"
      "II\x2a\0\x08\0\0\0"                   // little-endian TIFF header, first IFD at 8
      "\x01\0"                               // one entry:
      "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"s  // Orientation, one SHORT, 6
      "\0\0\0\0"s;                           // no next IFD
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST(ConvertToPng, TurnsATaggedImageUpright) {
  const auto png = convert_to_png(with_orientation_tag(testing_record::kJpeg), "image/jpeg");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(decoded_size(*png), (PixelSize{kHeight, kWidth}));
}

}  // namespace
}  // namespace teskpick
