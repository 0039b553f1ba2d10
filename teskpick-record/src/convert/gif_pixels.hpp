// A GIF's first frame, the one the recorder keeps, states its size in a few bytes, while
// its pixels come as LZW codes that may stop at any point. gdk-pixbuf's loader reports
// the frame's whole area as drawn whatever its codes hold, blank where they end: a GIF of
// a few dozen bytes that claims 10000x10000 pixels and holds none becomes a 10000x10000
// picture, after seconds and hundreds of megabytes. Counting the pixels the codes stand
// for tells a whole frame from a cut-off or empty one before anything is decoded.
#pragma once

#include <string_view>

namespace teskpick {

enum class GifPixels {
  Whole,       // the first frame's codes stand for every pixel of the frame
  EndEarly,    // for some of them only
  None,        // there is no frame, or its codes stand for no pixel at all
  Unreadable,  // the blocks are not GIF's as far as the frame: the loader has the say
};

// How much of its first frame `bytes`, a GIF file, holds. Costs no more than a pass over
// the bytes and a table of 4096 code lengths, however large the frame claims to be.
GifPixels gif_first_frame_pixels(std::string_view bytes);

}  // namespace teskpick
