#include "png_scaler.hpp"

#include <spng.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "image_limits.hpp"

namespace teskpick {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng asks for exactly `length` bytes at a time, chunk header by chunk header and
// in small pieces of image data, so the file is never held whole either.
int read_exactly(spng_ctx* /*context*/, void* user, void* destination, std::size_t length) {
  const int fd = *static_cast<const int*>(user);
  auto* out = static_cast<unsigned char*>(destination);
  while (length > 0) {
    const ssize_t got = ::read(fd, out, length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SPNG_IO_ERROR;
    if (got == 0) return SPNG_IO_EOF;
    out += got;
    length -= static_cast<std::size_t>(got);
  }
  return 0;
}

// Adam7: the first column of each pass and the distance between its columns. The last
// pass, like a plain image's rows, has every column.
constexpr std::uint32_t kPassStartX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::uint32_t kPassStepX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kEveryColumn = 6;

// Each pixel of the result sums the source pixels that fall on it (source column x on
// result column x * width / source width, rows alike): the colours premultiplied by
// their opacity, so a transparent pixel's colour counts for nothing, and the opacity.
// Sums of 64 bits hold even a whole 100-megapixel image falling on one pixel.
class AreaAverage {
 public:
  AreaAverage(PixelSize source, PixelSize result)
      : source_(source),
        result_(result),
        column_of_(static_cast<std::size_t>(source.width)),
        columns_in_(static_cast<std::size_t>(result.width)),
        rows_in_(static_cast<std::size_t>(result.height)),
        sums_(static_cast<std::size_t>(result.width) * result.height * 4) {
    for (int x = 0; x < source.width; ++x) {
      column_of_[x] =
          static_cast<std::uint32_t>(static_cast<std::int64_t>(x) * result.width / source.width);
      ++columns_in_[column_of_[x]];
    }
    for (int y = 0; y < source.height; ++y) ++rows_in_[row_of(static_cast<std::uint32_t>(y))];
  }

  // Adds the pixels of source row `y` at columns first_x, first_x + step, ... of `rgba`,
  // a whole row of RGBA8.
  void add_row(std::uint32_t y, const std::uint8_t* rgba, std::uint32_t first_x,
               std::uint32_t step) {
    std::uint64_t* row_sums = &sums_[static_cast<std::size_t>(row_of(y)) * result_.width * 4];
    for (std::uint32_t x = first_x; x < static_cast<std::uint32_t>(source_.width); x += step) {
      const std::uint8_t* pixel = rgba + static_cast<std::size_t>(x) * 4;
      const std::uint32_t alpha = pixel[3];
      std::uint64_t* sum = row_sums + static_cast<std::size_t>(column_of_[x]) * 4;
      sum[0] += pixel[0] * alpha;
      sum[1] += pixel[1] * alpha;
      sum[2] += pixel[2] * alpha;
      sum[3] += alpha;
      ++added_;
    }
  }

  // Whether every source pixel was added.
  bool complete() const {
    return added_ == static_cast<std::uint64_t>(source_.width) * source_.height;
  }

  // Once complete.
  RgbaImage result() const {
    RgbaImage image{result_, std::vector<std::uint8_t>(sums_.size())};
    for (int y = 0; y < result_.height; ++y) {
      for (int x = 0; x < result_.width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * result_.width + x) * 4;
        const std::uint64_t count = columns_in_[x] * rows_in_[y];
        const std::uint64_t alpha = sums_[at + 3];
        for (int channel = 0; channel < 3; ++channel) {
          image.pixels[at + channel] =
              alpha == 0 ? 0 : static_cast<std::uint8_t>((sums_[at + channel] + alpha / 2) / alpha);
        }
        image.pixels[at + 3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
      }
    }
    return image;
  }

 private:
  std::uint32_t row_of(std::uint32_t y) const {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(y) * result_.height /
                                      source_.height);
  }

  PixelSize source_;
  PixelSize result_;
  std::vector<std::uint32_t> column_of_;   // for each source column
  std::vector<std::uint64_t> columns_in_;  // source columns on each result column
  std::vector<std::uint64_t> rows_in_;     // source rows on each result row
  std::vector<std::uint64_t> sums_;        // red, green, blue (premultiplied), alpha
  std::uint64_t added_ = 0;
};

}  // namespace

std::expected<RgbaImage, PngRefusal> scaled_png(int fd, int box) {
  const auto undecodable = std::unexpected(PngRefusal::Undecodable);
  const Context context(spng_ctx_new(0));
  if (!context) return undecodable;
  spng_ctx* png = context.get();
  // The recorder's checks (png_check.cpp): what it keeps passes them.
  spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(png, kMaxImageSide, kMaxImageSide);
  spng_set_chunk_limits(png, kPngChunkSizeLimit, kPngChunkCacheLimit);
  int stream_fd = fd;
  if (spng_set_png_stream(png, read_exactly, &stream_fd) != 0) return undecodable;

  spng_ihdr header{};
  if (const int rc = spng_get_ihdr(png, &header); rc != 0) {
    if (rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) {
      return std::unexpected(PngRefusal::TooLarge);
    }
    return undecodable;
  }
  if (!within_image_limits(header.width, header.height)) {
    return std::unexpected(PngRefusal::TooLarge);
  }
  const PixelSize source{static_cast<int>(header.width), static_cast<int>(header.height)};

  std::size_t image_size = 0;
  if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &image_size) != 0 ||
      spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8,
                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
    return undecodable;
  }
  // One row at a time: interlaced images come as seven passes over the rows, each row
  // put in its place with the columns of its pass.
  std::vector<std::uint8_t> row(image_size / header.height);
  AreaAverage average(source, fit_in_box(source, box));
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  for (;;) {
    spng_row_info info{};
    const int state = spng_get_row_info(png, &info);
    // An interlaced image whose last pass with pixels is not the seventh ends without
    // SPNG_EOI for its last row: the next row's information says so instead.
    if (state == SPNG_EOI) break;
    if (state != 0) return undecodable;
    // The last row comes with SPNG_EOI.
    const int rc = spng_decode_row(png, row.data(), row.size());
    if (rc != 0 && rc != SPNG_EOI) return undecodable;
    if (info.row_num >= header.height || info.pass < 0 || info.pass > 6) return undecodable;
    const int pass = interlaced ? info.pass : kEveryColumn;
    average.add_row(info.row_num, row.data(), kPassStartX[pass], kPassStepX[pass]);
    if (rc == SPNG_EOI) break;
  }
  if (!average.complete()) return undecodable;
  // The chunks after the image data, up to IEND.
  if (spng_decode_chunks(png) != 0) return undecodable;
  return average.result();
}

}  // namespace teskpick
