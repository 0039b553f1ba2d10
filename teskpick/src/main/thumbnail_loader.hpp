// Fills pictures with thumbnails decoded off the main thread, at the scale of the output
// the window is on.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace teskpick {

// Queues the thumbnail of `image_path` for `picture`; the picture shows it once ready
// (on the main thread) if it still exists then. Thumbnails queued before the worker is
// started (load_thumbnails_after_first_frame, load_thumbnails_now) wait for it.
void load_thumbnail_async(GtkPicture* picture, const std::string& image_path);

// Starts the queued thumbnails once `window` (presented) has drawn its first frame, and
// every later one at once. They are made for the scale of the window's surface, and
// made again for the pictures in the window whenever that scale changes.
void load_thumbnails_after_first_frame(GtkWindow* window);

// The same, starting now: for a picker that is built (and realized) long before it is
// first shown.
void load_thumbnails_now(GtkWindow* window);

}  // namespace teskpick
