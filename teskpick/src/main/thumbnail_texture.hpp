// The texture a row's picture shows, made off the main thread from a cached thumbnail.
#pragma once

#include <gtk/gtk.h>

#include "gobject_ptr.hpp"

namespace teskpick {

// The height of a row's picture box (the panel stylesheet's 48-pixel thumbnail box).
inline constexpr int kShownThumbnailHeight = 48;

// `thumbnail` scaled down to `height` pixels high (aspect kept, never enlarged), in the
// toolkit's default memory format. The software renderer converts and scales every
// texture it draws afresh on every frame, for every row, shown or scrolled away; a
// texture already at the size shown and in the layout the renderer draws from costs it
// a plain copy instead. Null when `thumbnail` is null.
tesk::GObjectPtr<GdkTexture> shown_thumbnail(GdkPixbuf* thumbnail,
                                             int height = kShownThumbnailHeight);

}  // namespace teskpick
