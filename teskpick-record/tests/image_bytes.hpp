// Small files of each image format the recorder knows, for tests: whole images that
// gdk-pixbuf decodes. The PNG is 1x1; the others are kWidth x kHeight, JPEG and BMP
// written by gdk-pixbuf's own savers, GIF and WebP (which it cannot write) spelled out.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace teskpick::testing_record {

using namespace std::string_view_literals;

inline constexpr int kWidth = 5;
inline constexpr int kHeight = 3;

// A magenta kWidth x kHeight image saved by gdk-pixbuf as `format` ("jpeg", "bmp", ...).
std::string saved_image(const char* format);

inline const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82"sv);

inline const std::string kJpeg = saved_image("jpeg");

// A `side` x `side` JPEG of noise, saved by gdk-pixbuf: every row of 16 pixels takes
// thousands of bytes, so that any cut leaves rows without their data.
std::string noisy_jpeg(int side);

// Peak memory allowed to a program handed a hostile image: one that decodes nothing beyond
// the header stays well below it; one that decodes what the image claims needs gigabytes.
// AddressSanitizer's own memory counts too.
inline constexpr long kPeakKib = 64 * 1024;
// The same for a program measured against its own floor: what it may take beyond what it
// takes for no image at all.
inline constexpr long kImageAllowanceKib = 48 * 1024;

inline const std::string kBmp = saved_image("bmp");

// Red and blue; the LZW data sends a clear code before every pixel, so every code stays
// three bits wide.
inline const std::string kGif(
    "GIF89a\x05\x00\x03\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff\x2c\x00\x00\x00\x00\x05\x00"
    "\x03\x00\x00\x02\x0c\x04\x43\x30\x0c\x43\x10\x0c\x41\x10\x0c\xc3\x14\x00\x3b"sv);

// Red and blue, lossless (written by libwebp).
inline const std::string kWebp(
    "RIFF\x26\x00\x00\x00WEBPVP8L\x19\x00\x00\x00\x2f\x04\x80\x00\x00\x0f\x10\xf3\xbf\xff\xf3"
    "\x1f\x0e\x14\xa4\x6d\xc0\xe2\xee\x59\x58\x44\xff\x63\x0f\x00"sv);

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

inline void PrintTo(const PixelSize& size, std::ostream* out) {
  *out << size.width << "x" << size.height;
}

// The size of the image in `bytes`, when gdk-pixbuf decodes it completely.
std::optional<PixelSize> decoded_size(std::string_view bytes);

// Whether gdk-pixbuf has a loader for the type here: WebP's is installed apart from it.
bool pixbuf_reads(std::string_view mime_type);

}  // namespace teskpick::testing_record
