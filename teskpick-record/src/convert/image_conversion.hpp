// The picker puts images back on the clipboard as PNG only, so the recorder keeps every
// image as PNG: other formats are decoded and encoded again when they are recorded, by
// the converter program (main.cpp here), the one part of the recorder that loads
// gdk-pixbuf.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "image_rejection.hpp"

namespace teskpick {

// `bytes` decoded by gdk-pixbuf's loader for `mime_type` and encoded as PNG. The size
// the image claims is read before any pixel is (the loader's "size-prepared"), and an
// image beyond the limits (within_image_limits) is refused there. An image with an
// orientation tag is turned upright first, since the PNG keeps no tag; of an animation
// only the first frame is kept. Undecodable when no loader reads the type (WebP needs a
// loader installed apart from gdk-pixbuf) or the bytes do not decode completely.
std::expected<std::string, ImageRejection> convert_to_png(std::string_view bytes,
                                                          std::string_view mime_type);

}  // namespace teskpick
