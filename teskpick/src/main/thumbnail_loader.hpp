// Fills pictures with thumbnails decoded off the main thread.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace teskpick {

// Queues the thumbnail of `image_path` for `picture`; the picture shows it once ready
// (on the main thread) if it still exists then. Thumbnails queued before
// load_thumbnails_after_first_frame() has seen the first frame wait for it.
void load_thumbnail_async(GtkPicture* picture, const std::string& image_path);

// Starts the queued thumbnails once `window` (presented) has drawn its first frame, and
// every later one at once.
void load_thumbnails_after_first_frame(GtkWindow* window);

// Starts the queued thumbnails now, and every later one at once: for a picker that is
// built long before it is first shown.
void load_thumbnails_now();

}  // namespace teskpick
