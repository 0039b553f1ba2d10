#include "thumbnail_cache.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base_dirs.hpp"

namespace teskpick {
std::optional<ThumbnailSource> thumbnail_source(const std::string& image_path) {
  if (!g_path_is_absolute(image_path.c_str())) return std::nullopt;
  struct stat info {};
  if (::stat(image_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  tesk::GFreePtr<> uri(g_filename_to_uri(image_path.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return ThumbnailSource{image_path, uri.get(), static_cast<long long>(info.st_mtime)};
}

std::string thumbnail_cache_path(const std::string& cache_home, const std::string& uri) {
  tesk::GFreePtr<> md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1));
  return tesk::join_path(cache_home, "thumbnails/normal/" + std::string(md5.get()) + ".png");
}

tesk::GObjectPtr<GdkPixbuf> read_cached_thumbnail(const std::string& cache_path,
                                                  const ThumbnailSource& source) {
  auto pixbuf =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(cache_path.c_str(), nullptr));
  if (!pixbuf) return {};
  const char* uri = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::URI");
  const char* mtime = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::MTime");
  if (!uri || !mtime || source.uri != uri || std::to_string(source.mtime) != mtime) return {};
  return pixbuf;
}

tesk::GObjectPtr<GdkPixbuf> decode_thumbnail(const std::string& image_path) {
  int width = 0;
  int height = 0;
  if (!gdk_pixbuf_get_file_info(image_path.c_str(), &width, &height)) return {};
  // Small images keep their size; larger ones are scaled down while decoding.
  const int box_width = width > 0 && width < kThumbnailSize ? width : kThumbnailSize;
  const int box_height = height > 0 && height < kThumbnailSize ? height : kThumbnailSize;
  return tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file_at_scale(image_path.c_str(), box_width, box_height, TRUE, nullptr));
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

tesk::GObjectPtr<GdkPixbuf> thumbnail_for(const std::string& image_path,
                                          const std::optional<std::string>& cache_home) {
  const auto source = thumbnail_source(image_path);
  if (!source || !cache_home) return decode_thumbnail(image_path);
  const std::string cache_path = thumbnail_cache_path(*cache_home, source->uri);
  if (auto cached = read_cached_thumbnail(cache_path, *source)) return cached;
  auto decoded = decode_thumbnail(image_path);
  if (decoded) store_thumbnail(cache_path, *source, decoded.get());
  return decoded;
}

}  // namespace teskpick
