#include "image_conversion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gobject_ptr.hpp"

namespace teskpick {
namespace {

// The decoded image, still owned by the loader.
GdkPixbuf* decode(GdkPixbufLoader* loader, std::string_view bytes) {
  // A failed write has closed the loader already, and closing it again reports success.
  if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                               nullptr)) {
    return nullptr;
  }
  // Only a close that succeeds vouches for the whole image: a cut-off one can still
  // leave a partly drawn pixbuf behind.
  if (!gdk_pixbuf_loader_close(loader, nullptr)) return nullptr;
  return gdk_pixbuf_loader_get_pixbuf(loader);
}

}  // namespace

std::optional<std::string> convert_to_png(std::string_view bytes, std::string_view mime_type) {
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), nullptr));
  if (!loader) return std::nullopt;
  GdkPixbuf* decoded = decode(loader.get(), bytes);
  if (!decoded) return std::nullopt;
  const auto upright =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(decoded));
  if (!upright) return std::nullopt;

  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved =
      gdk_pixbuf_save_to_buffer(upright.get(), &buffer, &size, "png", nullptr, nullptr);
  const tesk::GFreePtr<gchar> owned(buffer);
  if (!saved) return std::nullopt;
  return std::string(buffer, size);
}

}  // namespace teskpick
