// Small pictures of image entries, shared with other desktop programs through the
// freedesktop thumbnail cache (thumbnail_paths.hpp): a thumbnail in "normal" (or
// "large", "x-large" for outputs scaled above 1) is valid while its Thumb::MTime matches
// the image's modification time, and an image that cannot be made into one is recorded
// in "fail/teskpick" the same way, so it is not tried again until it changes.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "thumbnail_geometry.hpp"

namespace teskpick {

struct ThumbnailSource {
  std::string image_path;  // absolute
  std::string uri;         // file:// URI of image_path
  long long mtime = 0;     // seconds
};

// The image's URI and modification time; none when the file cannot be stat'ed or its
// path is not absolute.
std::optional<ThumbnailSource> thumbnail_source(const std::string& image_path);

// A cached entry (thumbnail or failure record) that still matches the image, or null.
// Like every image here it is read within the image limits, and only from a regular
// file: anything else at the entry's path is no entry.
tesk::GObjectPtr<GdkPixbuf> read_cached_thumbnail(const std::string& cache_path,
                                                  const ThumbnailSource& source);

// Decodes the image scaled to fit a `box` x `box` square (never enlarged), or null. The
// size the file claims is read first, and one beyond the image limits
// (within_image_limits) is refused before any pixel is decoded. A PNG is decoded row by
// row and brought down as it goes (png_scaler.hpp), so it costs memory in proportion to
// its width, not its area; other formats are decoded by gdk-pixbuf at the size
// requested.
tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path, int box = kNormalBox);

// Stores a thumbnail with its Thumb::URI and Thumb::MTime, written to a temporary file
// and renamed into place, so readers never see half a file. Nothing is stored in a folder
// that is not the user's own or that others may write in. Failures are ignored.
void store_thumbnail(const std::string& cache_path, const ThumbnailSource& source,
                     GdkPixbuf* thumbnail);

// Records that `source` cannot be made into a thumbnail: a 1x1 PNG with its Thumb::URI
// and Thumb::MTime, as the standard's failure records are. Failures are ignored.
void store_failure(const std::string& failure_path, const ThumbnailSource& source);

// The whole lookup, for a row's picture on an output of `scale`: the "normal" thumbnail
// when it holds the device pixels the picture covers, else the larger one that does
// (box_for_scale). Cached when valid; null when a valid failure record says the image
// did not decode; else decoded once, at the largest size the scale may need, and stored
// as "normal" and as the larger size wanted, or its failure recorded. Runs off the main
// thread. Null when the image cannot be read; a path that names no regular file (a FIFO,
// a device, a folder) is a missing image, of which no failure is recorded. Without a
// cache directory it only decodes.
tesk::GObjectPtr<GdkPixbuf> thumbnail_for(const std::string& image_path,
                                          const std::optional<std::string>& cache_home,
                                          double scale = 1);

}  // namespace teskpick
