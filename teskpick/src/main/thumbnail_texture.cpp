#include "thumbnail_texture.hpp"

#include <algorithm>

#include "panel_stylesheet.hpp"

namespace teskpick {
namespace {

tesk::GObjectPtr<GdkPixbuf> scaled_to_height(GdkPixbuf* thumbnail, int height) {
  const int width = gdk_pixbuf_get_width(thumbnail);
  const int current = gdk_pixbuf_get_height(thumbnail);
  if (current <= height) return tesk::GObjectPtr<GdkPixbuf>::ref(thumbnail);
  const int scaled_width =
      std::max(1, static_cast<int>(static_cast<long long>(width) * height / current));
  return tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(thumbnail, scaled_width, height, GDK_INTERP_BILINEAR));
}

}  // namespace

tesk::GObjectPtr<GdkTexture> shown_thumbnail(GdkPixbuf* thumbnail) {
  if (thumbnail == nullptr) return {};
  const auto scaled = scaled_to_height(thumbnail, kThumbnailBox);
  if (!scaled) return {};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const auto decoded =
      tesk::GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(scaled.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const TextureDownloaderPtr downloader(gdk_texture_downloader_new(decoded.get()));
  gdk_texture_downloader_set_format(downloader.get(), GDK_MEMORY_DEFAULT);
  gsize stride = 0;
  const tesk::GBytesPtr pixels(gdk_texture_downloader_download_bytes(downloader.get(), &stride));
  return tesk::GObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(
      gdk_texture_get_width(decoded.get()), gdk_texture_get_height(decoded.get()),
      GDK_MEMORY_DEFAULT, pixels.get(), stride));
}

}  // namespace teskpick
