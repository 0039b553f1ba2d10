/*
 * Turns a pixbuf into a GdkPaintable whose layout size is independent of its pixel count.
 * shown_thumbnail gets both sizes from shown_size, resamples the pixbuf to the device one,
 * converts it to a texture and wraps that in a TeskpickShownThumbnail carrying the logical one.
 * GTK then measures and draws it through the interface functions installed here. The object's
 * fields are filled before it is returned and stay fixed until finalize.
 */
#include "thumbnail_texture.hpp"

#include "thumbnail_geometry.hpp"

// A texture drawn at a size of its own, in logical pixels, whatever its pixel size. A
// texture alone is as large in the layout as it has pixels.
struct _TeskpickShownThumbnail {
  GObject parent_instance;
  GdkTexture* texture;  // owned
  int width;
  int height;
};

G_DECLARE_FINAL_TYPE(TeskpickShownThumbnail, teskpick_shown_thumbnail, TESKPICK, SHOWN_THUMBNAIL,
                     GObject)

namespace {

void shown_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
  gdk_paintable_snapshot(GDK_PAINTABLE(TESKPICK_SHOWN_THUMBNAIL(paintable)->texture), snapshot,
                         width, height);
}

int shown_width(GdkPaintable* paintable) { return TESKPICK_SHOWN_THUMBNAIL(paintable)->width; }

int shown_height(GdkPaintable* paintable) { return TESKPICK_SHOWN_THUMBNAIL(paintable)->height; }

double shown_aspect_ratio(GdkPaintable* paintable) {
  const auto* self = TESKPICK_SHOWN_THUMBNAIL(paintable);
  // The height is at least 1 once shown_thumbnail has set it, and the cast keeps the fraction: 85
  // by 48 gives about 1.77, not 1.
  return static_cast<double>(self->width) / self->height;
}

GdkPaintableFlags shown_flags(GdkPaintable*) {
  // True only while nothing changes the fields of a returned object; code that did would have to
  // drop these flags and emit GDK's invalidate signals.
  return static_cast<GdkPaintableFlags>(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS);
}

void teskpick_shown_thumbnail_paintable_init(GdkPaintableInterface* iface) {
  iface->snapshot = shown_snapshot;
  iface->get_intrinsic_width = shown_width;
  iface->get_intrinsic_height = shown_height;
  iface->get_intrinsic_aspect_ratio = shown_aspect_ratio;
  iface->get_flags = shown_flags;
}

}  // namespace

G_DEFINE_FINAL_TYPE_WITH_CODE(TeskpickShownThumbnail, teskpick_shown_thumbnail, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE,
                                                    teskpick_shown_thumbnail_paintable_init))

static void teskpick_shown_thumbnail_finalize(GObject* object) {
  g_clear_object(&TESKPICK_SHOWN_THUMBNAIL(object)->texture);
  G_OBJECT_CLASS(teskpick_shown_thumbnail_parent_class)->finalize(object);
}

static void teskpick_shown_thumbnail_class_init(TeskpickShownThumbnailClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = teskpick_shown_thumbnail_finalize;
}

// GObject zeroes the instance, so the texture starts null, which g_clear_object in finalize
// accepts.
static void teskpick_shown_thumbnail_init(TeskpickShownThumbnail*) {}

namespace teskpick {
namespace {

tesk::GObjectPtr<GdkPixbuf> scaled_to(GdkPixbuf* thumbnail, PixelSize size) {
  if (gdk_pixbuf_get_width(thumbnail) == size.width &&
      gdk_pixbuf_get_height(thumbnail) == size.height) {
    // A new reference, so that the caller owns the result on both paths.
    return tesk::GObjectPtr<GdkPixbuf>::ref(thumbnail);
  }
  return tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(thumbnail, size.width, size.height, GDK_INTERP_BILINEAR));
}

tesk::GObjectPtr<GdkTexture> default_format_texture(GdkPixbuf* pixbuf) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const auto decoded = tesk::GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const TextureDownloaderPtr downloader(gdk_texture_downloader_new(decoded.get()));
  gdk_texture_downloader_set_format(downloader.get(), GDK_MEMORY_DEFAULT);
  gsize stride = 0;
  const tesk::GBytesPtr pixels(gdk_texture_downloader_download_bytes(downloader.get(), &stride));
  return tesk::GObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(
      gdk_texture_get_width(decoded.get()), gdk_texture_get_height(decoded.get()),
      GDK_MEMORY_DEFAULT, pixels.get(), stride));
}

}  // namespace

tesk::GObjectPtr<GdkPaintable> shown_thumbnail(GdkPixbuf* thumbnail, double scale) {
  if (thumbnail == nullptr) return {};
  // A 256x128 thumbnail at scale 2 is laid out as 96x48 and resampled to 192x96.
  const ShownSize shown =
      shown_size({gdk_pixbuf_get_width(thumbnail), gdk_pixbuf_get_height(thumbnail)}, scale);
  const auto scaled = scaled_to(thumbnail, shown.device);
  // gdk_pixbuf_scale_simple returns null when memory runs out.
  if (!scaled) return {};
  const auto texture = default_format_texture(scaled.get());
  auto* paintable = static_cast<TeskpickShownThumbnail*>(
      g_object_new(teskpick_shown_thumbnail_get_type(), nullptr));
  // The local pointer drops its reference on return, so the paintable takes its own, released in
  // finalize.
  paintable->texture = static_cast<GdkTexture*>(g_object_ref(texture.get()));
  paintable->width = shown.logical.width;
  paintable->height = shown.logical.height;
  return tesk::GObjectPtr<GdkPaintable>::adopt(GDK_PAINTABLE(paintable));
}

}  // namespace teskpick
