// Sizes of thumbnails: the boxes of the freedesktop thumbnail cache, and how a thumbnail
// of any of them is shown in a row's picture on an output of any scale.
#pragma once

namespace teskpick {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The height of a row's picture, in logical pixels: thumbnails are shown at this height,
// or at their own when lower.
inline constexpr int kThumbnailBox = 48;

// The cache's sizes that the picker reads and writes: a thumbnail fits in a square of
// this side ("normal", "large", "x-large").
inline constexpr int kNormalBox = 128;
inline constexpr int kLargeBox = 256;
inline constexpr int kXLargeBox = 512;

// `size` scaled to fit a `box` x `box` square, aspect kept, never enlarged and never
// under one pixel, rounded as gdk_pixbuf_new_from_file_at_scale rounds.
PixelSize fit_in_box(PixelSize size, int box);

struct ShownSize {
  PixelSize logical;  // the picture's size in the layout: the same at every scale
  PixelSize device;   // the texture's: the logical size at the scale, but never more
                      // pixels than the thumbnail has
};

// How a thumbnail of any cache size is shown at `scale` device pixels per logical pixel.
// The layout is that of its "normal" thumbnail brought down to the row's height, as
// at scale 1; the texture holds the device pixels that the picture covers, so nothing
// scales it up or down when it is drawn.
ShownSize shown_size(PixelSize thumbnail, double scale);

// The smallest box whose thumbnail holds the device pixels of the picture at `scale`,
// given the "normal" thumbnail's size: "normal" while it has enough (or holds the whole
// image), else "large", else "x-large", the largest the picker uses.
int box_for_scale(PixelSize normal, double scale);

// The box that box_for_scale may give at `scale` for an image of any shape: what a
// thumbnail is decoded at when none is cached yet.
int largest_box_for_scale(double scale);

}  // namespace teskpick
