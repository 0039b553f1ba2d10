#include "image_conversion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <vector>

#include "gobject_ptr.hpp"
#include "image_limits.hpp"

namespace teskpick {
namespace {

std::unexpected<ImageRejection> undecodable(std::string detail) {
  return std::unexpected(
      ImageRejection{ImageRejection::Reason::Undecodable, {}, std::move(detail)});
}

std::unexpected<ImageRejection> undecodable(const GError* error) {
  return undecodable(std::string(error ? error->message : "no image in it"));
}

std::unexpected<ImageRejection> too_large(ImageSize claimed) {
  return std::unexpected(ImageRejection{ImageRejection::Reason::TooLarge, claimed, {}});
}

// What the loader tells while it decodes. The size comes before it allocates the
// pixels, and one beyond the limits is refused right there: a size of zero makes every
// loader stop. The rows drawn matter for BMP alone: gdk-pixbuf's BMP loader takes a file
// that ends early for a whole one, the missing rows left blank, yet it reports each row
// as it draws it.
struct LoadWatch {
  ImageSize size;
  bool refused = false;
  std::vector<bool> rows_drawn;
};

void watch_load(GdkPixbufLoader* loader, LoadWatch& watch) {
  tesk::connect_signal<void(GdkPixbufLoader*, int, int)>(
      loader, "size-prepared", [&watch](GdkPixbufLoader* self, int width, int height) {
        watch.size = {width, height};
        if (!within_image_limits(width, height)) {
          watch.refused = true;
          gdk_pixbuf_loader_set_size(self, 0, 0);
          return;
        }
        watch.rows_drawn.assign(static_cast<std::size_t>(height), false);
      });
  tesk::connect_signal<void(GdkPixbufLoader*, int, int, int, int)>(
      loader, "area-updated", [&watch](GdkPixbufLoader*, int, int y, int, int height) {
        for (int row = std::max(y, 0); row < y + height; ++row) {
          if (static_cast<std::size_t>(row) < watch.rows_drawn.size()) watch.rows_drawn[row] = true;
        }
      });
}

bool is_bitmap(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  const tesk::GFreePtr<> name(format ? gdk_pixbuf_format_get_name(format) : nullptr);
  return name && std::string_view(name.get()) == "bmp";
}

// The decoded image, still owned by the loader.
std::expected<GdkPixbuf*, ImageRejection> decode(GdkPixbufLoader* loader, std::string_view bytes,
                                                 const LoadWatch& watch) {
  GError* raw = nullptr;
  // A failed write has closed the loader already, and closing it again reports success.
  // Only a close that succeeds vouches for the whole image: a cut-off one can still
  // leave a partly drawn pixbuf behind.
  const bool whole = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size(), &raw) &&
                     gdk_pixbuf_loader_close(loader, &raw);
  const tesk::GErrorPtr error(raw);
  if (watch.refused) return too_large(watch.size);
  if (!whole) return undecodable(error.get());
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!decoded) return undecodable("no image in it");
  if (is_bitmap(loader) && std::ranges::contains(watch.rows_drawn, false)) {
    return undecodable("its rows end early");
  }
  // A loader that never announced the size has spent the memory already, yet the image
  // is refused all the same.
  const ImageSize size{gdk_pixbuf_get_width(decoded), gdk_pixbuf_get_height(decoded)};
  if (!within_image_limits(size.width, size.height)) return too_large(size);
  return decoded;
}

}  // namespace

std::expected<std::string, ImageRejection> convert_to_png(std::string_view bytes,
                                                          std::string_view mime_type) {
  LoadWatch watch;  // outlives the loader, whose handlers write to it
  GError* raw = nullptr;
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), &raw));
  const tesk::GErrorPtr error(raw);
  if (!loader) return undecodable(error.get());
  watch_load(loader.get(), watch);
  const auto decoded = decode(loader.get(), bytes, watch);
  if (!decoded) return std::unexpected(decoded.error());
  const auto upright =
      tesk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(*decoded));
  if (!upright) return undecodable("no image in it");

  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw_save_error = nullptr;
  const bool saved =
      gdk_pixbuf_save_to_buffer(upright.get(), &buffer, &size, "png", &raw_save_error, nullptr);
  const tesk::GFreePtr<gchar> owned(buffer);
  const tesk::GErrorPtr save_error(raw_save_error);
  if (!saved) return undecodable(save_error.get());
  return std::string(buffer, size);
}

}  // namespace teskpick
