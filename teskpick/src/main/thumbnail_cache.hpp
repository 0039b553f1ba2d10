// Small pictures of image entries, shared with other desktop programs through the
// freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails/normal/<md5 of the URI>.png,
// valid while its Thumb::MTime matches the image's modification time).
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

// Where the cache keeps the thumbnail of `uri`, below `cache_home`.
std::string thumbnail_cache_path(const std::string& cache_home, const std::string& uri);

// A cached thumbnail that still matches the image, or null.
tesk::GObjectPtr<GdkPixbuf> read_cached_thumbnail(const std::string& cache_path,
                                                  const ThumbnailSource& source);

// Decodes the image scaled to fit the thumbnail size (never enlarged), or null.
tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path);

// Stores a thumbnail with its Thumb::URI and Thumb::MTime, written to a temporary file
// and renamed into place, so readers never see half a file. Failures are ignored.
void store_thumbnail(const std::string& cache_path, const ThumbnailSource& source,
                     GdkPixbuf* thumbnail);

// The whole lookup: cached when valid, else decoded and stored. Runs off the main
// thread. Null when the image cannot be read.
tesk::GObjectPtr<GdkPixbuf> thumbnail_for(const std::string& image_path,
                                          const std::optional<std::string>& cache_home);

}  // namespace teskpick
