// Small image files built byte by byte for tests: whole ones of unusual shapes, and
// hostile ones that claim far more pixels than they hold. Each is a few hundred bytes;
// nothing here ever holds the pixels an image claims.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using namespace std::string_view_literals;

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n"sv;

// Length, type, data and CRC.
std::string png_chunk(std::string_view type, std::string_view data);

struct PngShape {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
};

// The IHDR chunk.
std::string png_header(const PngShape& shape);

// A zlib stream (as in IDAT and zTXt) of `bytes`, compressed as far as zlib goes.
std::string deflated(std::string_view bytes);

// A whole, valid PNG of `shape` in black (every sample zero, every row unfiltered),
// with `extra_chunks` (whole chunks) between the header and the image data.
std::string black_png(const PngShape& shape, const std::vector<std::string>& extra_chunks = {});

// The sample of `channel` of pixel (x, y): at most 2^bit_depth - 1 (a palette index for
// colour type 3).
using PngSample = std::function<std::uint16_t(std::uint32_t x, std::uint32_t y, int channel)>;

// A whole, valid PNG of `shape` with the samples `sample` gives (every row unfiltered,
// Adam7's passes when interlaced) and `extra_chunks` (whole chunks: PLTE, tRNS) between
// the header and the image data. The rows are compressed as they are made, so an image
// of 100 megapixels never takes its size in memory here either.
std::string png_image(const PngShape& shape, const PngSample& sample,
                      const std::vector<std::string>& extra_chunks = {});

// A PNG whose header claims `width` x `height` RGBA pixels while its image data holds
// a single row of 16: valid chunks with valid CRCs, a few hundred bytes.
std::string png_claiming(std::uint32_t width, std::uint32_t height);

// A GIF whose screen and only frame claim `width` x `height` while its data holds one
// pixel.
std::string gif_claiming(std::uint16_t width, std::uint16_t height);

// Where a GIF's one frame lies on its screen, and how many of its pixels its codes
// stand for before they end. An interlaced frame's rows come in four passes.
struct GifFrame {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::size_t pixels = 1;
  bool interlaced = false;
};

// A GIF of `screen_width` x `screen_height` in black and white whose one frame, after a
// graphic control extension, is `frame`. Every code is three bits: a clear code before
// each pixel keeps the table from growing. Without pixels the codes are a clear code and
// the end code, and the file 42 bytes.
std::string gif_with_frame(std::uint16_t screen_width, std::uint16_t screen_height,
                           const GifFrame& frame);

// `gif`, one of gif_with_frame's, with its frame's pixels stated in `bits` each, more
// than GIF's 8 when above 8.
std::string with_gif_pixel_bits(std::string gif, char bits);

// A GIF whose screen claims `width` x `height` and which ends with no frame at all.
std::string gif_without_frame(std::uint16_t width, std::uint16_t height);

// A whole GIF of `width` x `height` in four colours, its codes made as GIF encoders make
// them: a table that grows the codes from 3 bits to 12, is cleared when full and started
// again, and runs of one colour, which use a code in the very step that makes it.
std::string gif_compressed(std::uint16_t width, std::uint16_t height);

// A 24-bit BMP of `width` x `height` (a negative height: rows from the top down) whose
// pixel data stops after `pixel_bytes`; whole with 4-byte aligned rows of 3 bytes a pixel.
std::string bmp_claiming(std::int32_t width, std::int32_t height, std::size_t pixel_bytes);

}  // namespace testing_support
