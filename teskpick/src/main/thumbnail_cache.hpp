// Small pictures of image entries, shared with other desktop programs through the
// freedesktop thumbnail cache (thumbnail_paths.hpp): a thumbnail in "normal" is valid
// while its Thumb::MTime matches the image's modification time, and an image that
// cannot be made into one is recorded in "fail/teskpick" the same way, so it is not
// tried again until it changes.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

#include "gobject_ptr.hpp"

namespace teskpick {

inline constexpr int kThumbnailSize = 128;  // the cache's "normal" size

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

// Decodes the image scaled to fit the thumbnail size (never enlarged), or null. The
// size the file claims is read first, and one beyond the image limits
// (within_image_limits) is refused before any pixel is decoded.
tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path);

// Stores a thumbnail with its Thumb::URI and Thumb::MTime, written to a temporary file
// and renamed into place, so readers never see half a file. Failures are ignored.
void store_thumbnail(const std::string& cache_path, const ThumbnailSource& source,
                     GdkPixbuf* thumbnail);

// Records that `source` cannot be made into a thumbnail: a 1x1 PNG with its Thumb::URI
// and Thumb::MTime, as the standard's failure records are. Failures are ignored.
void store_failure(const std::string& failure_path, const ThumbnailSource& source);

// The whole lookup: cached when valid; null when a valid failure record says the image
// did not decode; else decoded and stored, or its failure recorded. Runs off the main
// thread. Null when the image cannot be read; a path that names no regular file (a FIFO,
// a device, a folder) is a missing image, of which no failure is recorded. Without a
// cache directory it only decodes.
tesk::GObjectPtr<GdkPixbuf> thumbnail_for(const std::string& image_path,
                                          const std::optional<std::string>& cache_home);

}  // namespace teskpick
