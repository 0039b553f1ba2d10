// The picker puts images back on the clipboard as PNG only, so the recorder keeps every
// image as PNG: other formats are decoded and encoded again when they are recorded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

// `bytes` decoded by gdk-pixbuf's loader for `mime_type` and encoded as PNG. An image
// with an orientation tag is turned upright first, since the PNG keeps no tag; of an
// animation only the first frame is kept. None when no loader reads the type (WebP
// needs a loader installed apart from gdk-pixbuf) or the bytes do not decode.
std::optional<std::string> convert_to_png(std::string_view bytes, std::string_view mime_type);

}  // namespace teskpick
