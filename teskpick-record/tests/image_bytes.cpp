/*
 * Makes test images with gdk-pixbuf and asks its loaders what they can read. Both generators fill
 * an 8-bit RGB pixbuf and end in saved, which turns it into file bytes. saved_image also runs
 * during static initialisation, for the header's kJpeg and kBmp, so it relies only on compile-time
 * constants for its size.
 */
#include "image_bytes.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "gobject_ptr.hpp"

namespace teskpick::testing_record {
namespace {

std::string saved(GdkPixbuf* pixbuf, const char* format) {
  gchar* buffer = nullptr;
  gsize size = 0;
  // A failed save is not reported, only returned as an empty string.
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr)) return {};
  const tesk::GFreePtr<gchar> owned(buffer);
  return std::string(buffer, size);
}

}  // namespace

std::string saved_image(const char* format) {
  const auto pixbuf = tesk::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight));
  gdk_pixbuf_fill(pixbuf.get(), 0xff00ffff);
  return saved(pixbuf.get(), format);
}

std::string noisy_jpeg(int side) {
  const auto pixbuf =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  // Rows may be padded, so a row starts at y * stride, not at y * side * 3.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  // A fixed seed gives the same noise on every run; the first byte is 198, bits 16 to 23 of
  // 1103527590.
  std::uint32_t state = 1;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side * 3; ++x) {
      state = state * 1103515245 + 12345;
      pixels[y * stride + x] = static_cast<guchar>(state >> 16);
    }
  }
  return saved(pixbuf.get(), "jpeg");
}

std::optional<PixelSize> decoded_size(std::string_view bytes) {
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  // A failed write has closed the loader already.
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                               bytes.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return std::nullopt;
  }
  // Borrowed from the loader, so it is neither adopted nor unreferenced here.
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
  // Frees the list alone: the formats in it belong to gdk-pixbuf.
  g_slist_free(formats);
  return found;
}

}  // namespace teskpick::testing_record
