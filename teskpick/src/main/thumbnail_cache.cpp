#include "thumbnail_cache.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "image_limits.hpp"
#include "png_scaler.hpp"
#include "private_place.hpp"
#include "regular_file.hpp"
#include "thumbnail_paths.hpp"

namespace teskpick {
namespace {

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

// Decodes the file open at `fd` as it claims to be, or scaled to fit a `box` square,
// once the loader has read the size the file claims and before it allocates any pixel;
// a size beyond the image limits stops the loader there (a size of zero makes every
// loader stop). Null when it is refused or does not decode completely.
tesk::GObjectPtr<GdkPixbuf> load_within_limits(int fd, std::optional<int> box) {
  bool refused = false;  // outlives the loader, whose handler writes to it
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  tesk::connect_signal<void(GdkPixbufLoader*, int, int)>(
      loader.get(), "size-prepared", [&refused, box](GdkPixbufLoader* self, int width, int height) {
        PixelSize size;
        if (within_image_limits(width, height)) {
          size = box ? fit_in_box({width, height}, *box) : PixelSize{width, height};
        }
        refused = size.width == 0;
        gdk_pixbuf_loader_set_size(self, size.width, size.height);
      });
  if (!decode_whole(loader.get(), fd) || refused) return {};
  return tesk::GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// The same, for a file found by its path. Only a regular file is read: a FIFO in the
// image's or the cache's place would hold the one thumbnail worker until a writer came.
tesk::GObjectPtr<GdkPixbuf> load_within_limits(const std::string& path, std::optional<int> box) {
  const auto file = open_regular_file(path);
  if (!file) return {};
  return load_within_limits(file->get(), box);
}

bool starts_as_png(int fd) {
  constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::array<unsigned char, 8> start{};
  ssize_t got = 0;
  do {
    got = ::pread(fd, start.data(), start.size(), 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(start.size()) && start == kSignature;
}

tesk::GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
  const tesk::GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.size.width,
                                image.size.height, image.size.width * 4));
}

PixelSize size_of(GdkPixbuf* pixbuf) {
  return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

// `thumbnail` brought down to fit a `box` square; itself when it fits already.
tesk::GObjectPtr<GdkPixbuf> fitted(GdkPixbuf* thumbnail, int box) {
  const PixelSize size = size_of(thumbnail);
  const PixelSize fit = fit_in_box(size, box);
  if (fit == size) return tesk::GObjectPtr<GdkPixbuf>::ref(thumbnail);
  return tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(thumbnail, fit.width, fit.height, GDK_INTERP_BILINEAR));
}

std::string_view folder_of(int box) {
  switch (box) {
    case kLargeBox:
      return kLargeThumbnails;
    case kXLargeBox:
      return kXLargeThumbnails;
    default:
      return kNormalThumbnails;
  }
}

// A thumbnail decoded at the largest box `scale` may need: the "normal" one made of it,
// and the one the scale needs, of the box `box`.
struct Made {
  tesk::GObjectPtr<GdkPixbuf> normal;
  int box = kNormalBox;
  tesk::GObjectPtr<GdkPixbuf> wanted;
};

Made made_from(GdkPixbuf* decoded, double scale) {
  Made made;
  made.normal = fitted(decoded, kNormalBox);
  made.box = box_for_scale(size_of(made.normal.get()), scale);
  made.wanted = made.box == kNormalBox ? made.normal : fitted(decoded, made.box);
  return made;
}

// Whether the cache folder at `path` (reached through links of the user's own, if any) is
// theirs and nobody else may write in it: elsewhere another user could put a link in
// place of the file written under its temporary name, and have a clipboard image's
// thumbnail written into a file of their own. The folder is shared with other programs,
// so whatever it lets others read stays as it is.
bool ours_alone_to_write(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 &&
         judge_place(::geteuid(), info.st_mode, info.st_uid, PlaceKind::Folder).has_value();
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
  auto pixbuf = load_within_limits(cache_path, std::nullopt);
  if (!pixbuf) return {};
  const char* uri = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::URI");
  const char* mtime = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::MTime");
  if (!uri || !mtime || source.uri != uri || std::to_string(source.mtime) != mtime) return {};
  return pixbuf;
}

tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path, int box) {
  const auto file = open_regular_file(image_path);
  if (!file) return {};
  if (!starts_as_png(file->get())) return load_within_limits(file->get(), box);
  const auto scaled = scaled_png(file->get(), box);
  return scaled ? pixbuf_of(*scaled) : tesk::GObjectPtr<GdkPixbuf>();
}

void store_thumbnail(const std::string& cache_path, const ThumbnailSource& source,
                     GdkPixbuf* thumbnail) {
  tesk::GFreePtr<> directory(g_path_get_dirname(cache_path.c_str()));
  if (g_mkdir_with_parents(directory.get(), 0700) != 0) return;
  if (!ours_alone_to_write(directory.get())) return;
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
                                          const std::optional<std::string>& cache_home,
                                          double scale) {
  const auto source = thumbnail_source(image_path);
  if (!source || !cache_home) {
    const auto decoded = decode_thumbnail(image_path, largest_box_for_scale(scale));
    return decoded ? made_from(decoded.get(), scale).wanted : tesk::GObjectPtr<GdkPixbuf>();
  }
  const auto entry = [&](int box) {
    return thumbnail_path(*cache_home, folder_of(box), source->uri);
  };
  if (auto normal = read_cached_thumbnail(entry(kNormalBox), *source)) {
    const int box = box_for_scale(size_of(normal.get()), scale);
    if (box == kNormalBox) return normal;
    if (auto cached = read_cached_thumbnail(entry(box), *source)) return cached;
    auto decoded = decode_thumbnail(image_path, box);
    if (!decoded) return normal;
    store_thumbnail(entry(box), *source, decoded.get());
    return decoded;
  }
  const std::string failure_path = thumbnail_path(*cache_home, kFailedThumbnails, source->uri);
  if (read_cached_thumbnail(failure_path, *source)) return {};
  const auto decoded = decode_thumbnail(image_path, largest_box_for_scale(scale));
  if (!decoded) {
    store_failure(failure_path, *source);
    return {};
  }
  Made made = made_from(decoded.get(), scale);
  store_thumbnail(entry(kNormalBox), *source, made.normal.get());
  if (made.box != kNormalBox) store_thumbnail(entry(made.box), *source, made.wanted.get());
  return std::move(made.wanted);
}

}  // namespace teskpick
