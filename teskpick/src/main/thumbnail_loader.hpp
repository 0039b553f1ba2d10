// Fills pictures with thumbnails decoded off the main thread.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace teskpick {

// Queues the thumbnail of `image_path` for `picture`; the picture shows it once ready
// (on the main thread) if it still exists then.
void load_thumbnail_async(GtkPicture* picture, const std::string& image_path);

}  // namespace teskpick
