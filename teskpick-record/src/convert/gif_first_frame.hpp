// A GIF's first frame, the one the recorder keeps, states its size in a few bytes, while
// its pixels come as LZW codes that may stop at any point. gdk-pixbuf's loader reports
// the frame's whole area as drawn whatever its codes hold, blank where they end: a GIF of
// a few dozen bytes that claims 10000x10000 pixels and holds none becomes a 10000x10000
// picture, after seconds and hundreds of megabytes. Decoding the frame with giflib first,
// row after row into a single row, tells a whole frame from a cut-off or empty one before
// gdk-pixbuf allocates anything.
#pragma once

#include <expected>
#include <string_view>

#include "image_rejection.hpp"

namespace teskpick {

enum class GifPixels {
  Whole,     // every row of the first frame decodes from its data
  EndEarly,  // some of its pixels do, not all
  None,      // there is no frame, or not one pixel of it decodes
  // Its pixels take more bits than the 8 that GIF allows. giflib decodes none of them;
  // gdk-pixbuf does, and draws the whole frame whatever they hold.
  OverEightBits,
  Unreadable,  // the blocks are not GIF's as far as the frame: the loader has the say
};

// How much of its first frame `bytes`, a GIF file, holds. A screen or a first frame that
// claims more than the image limits is refused as too large before any row is read.
// Costs a row of the frame's width and giflib's fixed tables, never the frame's area;
// the time goes with the pixels that the data holds, not with those it claims.
std::expected<GifPixels, ImageRejection> gif_first_frame(std::string_view bytes);

}  // namespace teskpick
