#include "thumbnail_cache.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "image_limits.hpp"
#include "regular_file.hpp"
#include "thumbnail_paths.hpp"

namespace teskpick {
namespace {

struct Size {
  int width = 0;
  int height = 0;
};

// What the loader is asked to give once it knows the size the file claims: the same
// size, a smaller one, or nothing.
using SizeRule = Size (*)(Size claimed);

Size as_claimed(Size claimed) { return claimed; }

// The size gdk_pixbuf_new_from_file_at_scale gives within a box of the thumbnail size
// (or the image's own size, if smaller), keeping the aspect ratio.
Size fit_thumbnail(Size claimed) {
  const int box_width = std::min(claimed.width, kThumbnailSize);
  const int box_height = std::min(claimed.height, kThumbnailSize);
  Size fitted{box_width, box_height};
  if (static_cast<double>(claimed.height) * box_width >
      static_cast<double>(claimed.width) * box_height) {
    fitted.width =
        static_cast<int>(0.5 + static_cast<double>(claimed.width) * box_height / claimed.height);
  } else {
    fitted.height =
        static_cast<int>(0.5 + static_cast<double>(claimed.height) * box_width / claimed.width);
  }
  return {std::max(1, fitted.width), std::max(1, fitted.height)};
}

// Feeds the loader the whole file and closes it; whether everything was read and
// decoded. A failed write has closed the loader already.
bool decode_whole(GdkPixbufLoader* loader, int fd) {
  std::array<guchar, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
      return got == 0 && closed;
    }
    if (!gdk_pixbuf_loader_write(loader, buffer.data(), static_cast<gsize>(got), nullptr)) {
      return false;
    }
  }
}

// Decodes the file at `path` at the size `rule` picks, once the loader has read the
// size the file claims and before it allocates any pixel; a size beyond the image
// limits stops the loader there (a size of zero makes every loader stop). Null when it
// is refused or does not decode completely. Only a regular file is read: a FIFO in the
// image's or the cache's place would hold the one thumbnail worker until a writer came.
tesk::GObjectPtr<GdkPixbuf> load_within_limits(const std::string& path, SizeRule rule) {
  const auto file = open_regular_file(path);
  if (!file) return {};
  bool refused = false;  // outlives the loader, whose handler writes to it
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  tesk::connect_signal<void(GdkPixbufLoader*, int, int)>(
      loader.get(), "size-prepared",
      [&refused, rule](GdkPixbufLoader* self, int width, int height) {
        const Size size = within_image_limits(width, height) ? rule({width, height}) : Size{};
        refused = size.width == 0;
        gdk_pixbuf_loader_set_size(self, size.width, size.height);
      });
  if (!decode_whole(loader.get(), file->get()) || refused) return {};
  return tesk::GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

std::optional<ThumbnailSource> thumbnail_source(const std::string& image_path) {
  struct stat info {};
  if (::stat(image_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto uri = file_uri(image_path);
  if (!uri) return std::nullopt;
  return ThumbnailSource{image_path, std::move(*uri), static_cast<long long>(info.st_mtime)};
}

tesk::GObjectPtr<GdkPixbuf> read_cached_thumbnail(const std::string& cache_path,
                                                  const ThumbnailSource& source) {
  auto pixbuf = load_within_limits(cache_path, as_claimed);
  if (!pixbuf) return {};
  const char* uri = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::URI");
  const char* mtime = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::MTime");
  if (!uri || !mtime || source.uri != uri || std::to_string(source.mtime) != mtime) return {};
  return pixbuf;
}

tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path) {
  return load_within_limits(image_path, fit_thumbnail);
}

void store_thumbnail(const std::string& cache_path, const ThumbnailSource& source,
                     GdkPixbuf* thumbnail) {
  tesk::GFreePtr<> directory(g_path_get_dirname(cache_path.c_str()));
  if (g_mkdir_with_parents(directory.get(), 0700) != 0) return;
  std::string temporary = cache_path + ".XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_RDWR, 0600);
  if (fd < 0) return;
  ::close(fd);
  const std::string mtime = std::to_string(source.mtime);
  const bool saved =
      gdk_pixbuf_save(thumbnail, temporary.c_str(), "png", nullptr, "tEXt::Thumb::URI",
                      source.uri.c_str(), "tEXt::Thumb::MTime", mtime.c_str(), nullptr);
  if (!saved || g_rename(temporary.c_str(), cache_path.c_str()) != 0) g_unlink(temporary.c_str());
}

void store_failure(const std::string& failure_path, const ThumbnailSource& source) {
  const auto pixel =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1));
  if (!pixel) return;
  gdk_pixbuf_fill(pixel.get(), 0);
  store_thumbnail(failure_path, source, pixel.get());
}

tesk::GObjectPtr<GdkPixbuf> thumbnail_for(const std::string& image_path,
                                          const std::optional<std::string>& cache_home) {
  const auto source = thumbnail_source(image_path);
  if (!source || !cache_home) return decode_thumbnail(image_path);
  const std::string cache_path = thumbnail_path(*cache_home, kNormalThumbnails, source->uri);
  if (auto cached = read_cached_thumbnail(cache_path, *source)) return cached;
  const std::string failure_path = thumbnail_path(*cache_home, kFailedThumbnails, source->uri);
  if (read_cached_thumbnail(failure_path, *source)) return {};
  auto decoded = decode_thumbnail(image_path);
  if (decoded) {
    store_thumbnail(cache_path, *source, decoded.get());
  } else {
    store_failure(failure_path, *source);
  }
  return decoded;
}

}  // namespace teskpick
