#include "png_check.hpp"

#include <spng.h>

#include <memory>
#include <vector>

#include "image_limits.hpp"

namespace teskpick {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

std::unexpected<ImageRejection> undecodable(int error) {
  return std::unexpected(
      ImageRejection{ImageRejection::Reason::Undecodable, {}, spng_strerror(error)});
}

std::unexpected<ImageRejection> too_large(std::int64_t width, std::int64_t height) {
  return std::unexpected(ImageRejection{ImageRejection::Reason::TooLarge, {width, height}, {}});
}

std::uint32_t big_endian_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

}  // namespace

std::expected<ImageSize, ImageRejection> check_png(std::span<const std::uint8_t> bytes) {
  const Context context(spng_ctx_new(0));
  if (!context) return undecodable(SPNG_EMEM);
  spng_ctx* png = context.get();
  spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(png, kMaxImageSide, kMaxImageSide);
  spng_set_chunk_limits(png, kPngChunkSizeLimit, kPngChunkCacheLimit);
  if (int rc = spng_set_png_buffer(png, bytes.data(), bytes.size()); rc != 0) {
    return undecodable(rc);
  }

  spng_ihdr header{};
  if (int rc = spng_get_ihdr(png, &header); rc != 0) {
    // The header was read whole to get there, and it is the first chunk: signature,
    // length and type, then width and height.
    if ((rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) && bytes.size() >= 24) {
      return too_large(big_endian_u32(bytes, 16), big_endian_u32(bytes, 20));
    }
    return undecodable(rc);
  }
  if (!within_image_limits(header.width, header.height)) {
    return too_large(header.width, header.height);
  }

  // The pixels as stored, so no conversion costs time or memory.
  std::size_t image_size = 0;
  if (int rc = spng_decoded_image_size(png, SPNG_FMT_PNG, &image_size); rc != 0) {
    return undecodable(rc);
  }
  if (int rc = spng_decode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE); rc != 0) {
    return undecodable(rc);
  }
  std::vector<std::uint8_t> row(image_size / header.height);
  int rc = 0;
  do {
    rc = spng_decode_row(png, row.data(), row.size());
  } while (rc == 0);
  if (rc != SPNG_EOI) return undecodable(rc);
  // The chunks after the image data, up to IEND.
  if (rc = spng_decode_chunks(png); rc != 0) return undecodable(rc);
  return ImageSize{header.width, header.height};
}

}  // namespace teskpick
