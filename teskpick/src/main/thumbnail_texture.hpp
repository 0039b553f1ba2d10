// What a row's picture shows, made off the main thread from a cached thumbnail.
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

// `thumbnail` as a row's picture shows it on an output of `scale` (shown_size): a
// paintable of the row's size in logical pixels holding a texture of the device pixels
// it covers, so that on an output scaled by 2 a 48-pixel row shows 96 rows of the
// thumbnail, and GtkPicture's layout is the same at every scale. The texture is in the
// toolkit's default memory format: the software renderer converts and scales every
// texture it draws afresh on every frame, for every row, shown or scrolled away; a
// texture already at the size shown and in the layout the renderer draws from costs it a
// plain copy instead. Null when `thumbnail` is null.
tesk::GObjectPtr<GdkPaintable> shown_thumbnail(GdkPixbuf* thumbnail, double scale);

}  // namespace teskpick
