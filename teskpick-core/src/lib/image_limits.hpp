// How large an image the recorder keeps and the picker decodes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace teskpick {

// Decoding costs memory in proportion to the pixels (and, row by row, to the width),
// while a file of a few hundred bytes can claim billions of them. 100 megapixels hold
// an 8K screenshot (33 megapixels) three times over; a side of at most 65535 pixels,
// the most that JPEG and GIF can state, keeps a single row small too.
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;
inline constexpr std::int64_t kMaxImageSide = 65'535;

// A PNG's ancillary chunks (texts, colour profiles, Exif) are kept in memory whole while
// it is read, compressed ones inflated: a few MiB each is far more than any real one
// needs.
inline constexpr std::size_t kPngChunkSizeLimit = 8 << 20;
inline constexpr std::size_t kPngChunkCacheLimit = 32 << 20;

// Whether an image of this claimed size may be decoded. Sizes of zero or less never.
constexpr bool within_image_limits(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace teskpick
