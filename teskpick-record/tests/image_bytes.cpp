#include "image_bytes.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace teskpick::testing_record {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

std::string saved_image(const char* format) {
  const std::unique_ptr<GdkPixbuf, GObjectUnref> pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight));
  gdk_pixbuf_fill(pixbuf.get(), 0xff00ffff);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, nullptr, nullptr)) {
    return {};
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

std::optional<PixelSize> decoded_size(std::string_view bytes) {
  const std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new());
  // A failed write has closed the loader already.
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                               bytes.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return std::nullopt;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::nullopt;
  return PixelSize{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

bool pixbuf_reads(std::string_view mime_type) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* item = formats; item && !found; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    gchar** types = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** type = types; type && *type && !found; ++type) found = *type == mime_type;
    g_strfreev(types);
  }
  g_slist_free(formats);
  return found;
}

}  // namespace teskpick::testing_record
