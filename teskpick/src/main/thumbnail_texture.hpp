// The texture a row's picture shows, made off the main thread from a cached thumbnail.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace teskpick {

struct TextureDownloaderDeleter {
  void operator()(GdkTextureDownloader* downloader) const {
    gdk_texture_downloader_free(downloader);
  }
};
using TextureDownloaderPtr = std::unique_ptr<GdkTextureDownloader, TextureDownloaderDeleter>;

// `thumbnail` scaled down to the height of a row's picture box (kThumbnailBox) (aspect kept, never
// enlarged), in the toolkit's default memory format. The software renderer converts and scales
// every texture it draws afresh on every frame, for every row, shown or scrolled away; a texture
// already at the size shown and in the layout the renderer draws from costs it a plain copy
// instead. Null when `thumbnail` is null.
tesk::GObjectPtr<GdkTexture> shown_thumbnail(GdkPixbuf* thumbnail);

}  // namespace teskpick
