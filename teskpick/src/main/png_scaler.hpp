// Thumbnails of PNG files made row by row: a screenshot of 100 megapixels would take
// 400 MB decoded whole, for a thumbnail of a few kilobytes.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "thumbnail_geometry.hpp"

namespace teskpick {

// Straight (not premultiplied) RGBA, 8 bits a sample, rows of width * 4 bytes one after
// the other.
struct RgbaImage {
  PixelSize size;
  std::vector<std::uint8_t> pixels;
};

enum class PngRefusal {
  TooLarge,     // the size it claims is beyond the image limits (within_image_limits)
  Undecodable,  // not a PNG, or damaged, cut off, or with a chunk beyond the chunk limits
};

// The PNG read from `fd` (from its start) scaled to fit a `box` x `box` square as
// fit_in_box has it. Each pixel of the result is the average of the source pixels that
// fall on it, weighted by their opacity; rows are decoded and added up one at a time
// (interlaced images pass by pass), so the memory it takes grows with the image's width
// and the result's size, not with the image's area. Every sample of every colour type
// and bit depth, and transparency from a tRNS chunk, is read as 8-bit RGBA. The file is
// read to its end: a CRC that does not match, anywhere, refuses it, as the recorder
// does.
std::expected<RgbaImage, PngRefusal> scaled_png(int fd, int box);

}  // namespace teskpick
