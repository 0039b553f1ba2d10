// A PNG is kept exactly as copied, so it is read through before it is kept: a file
// that claims more pixels than the limits, or does not decode to its end, is not.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "image_rejection.hpp"

namespace teskpick {

// Reads the header, refuses a size beyond the image limits (within_image_limits), then
// decodes every row into a single row buffer and reads the chunks up to IEND, checking
// every chunk's CRC and the image data's checksum. Memory stays in proportion to one
// row, and ancillary chunks (texts, colour profiles) are capped to a few MiB each. The
// image's size when the whole file decodes.
std::expected<ImageSize, ImageRejection> check_png(std::span<const std::uint8_t> bytes);

}  // namespace teskpick
