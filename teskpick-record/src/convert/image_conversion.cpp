#include "image_conversion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "gif_first_frame.hpp"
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

constexpr const char* kRowsEndEarly = "its rows end early";
constexpr const char* kNoPixelData = "it holds no pixel data";
constexpr const char* kOverEightBits = "its pixels take more than 8 bits";

// How a whole image is told from one that ends early. Several loaders take a cut-off
// file for a whole one, the missing rows left blank, while they report the rows they
// draw ("area-updated"). How far those reports can be trusted differs from loader to
// loader, as measured with gdk-pixbuf 2.42 and webp-pixbuf-loader 0.2:
enum class Wholeness {
  // Each row is reported once its data has been read: BMP row by row, WebP all at once
  // when the loader is closed, as it decodes only then.
  EveryRowReported,
  // JPEG: rows are reported as they are decoded, but closing the loader on a cut-off file
  // makes up the missing rows in grey and reports those too. Only rows reported before
  // the close count.
  EveryRowReportedBeforeClose,
  // GIF: the first frame's whole area is reported at once, whatever its codes hold. The
  // frame is decoded row by row beforehand instead (gif_first_frame.hpp), before any
  // pixel is allocated.
  GifFrameDecodedFirst,
};

std::string format_name(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  const tesk::GFreePtr<> name(format ? gdk_pixbuf_format_get_name(format) : nullptr);
  return name ? std::string(name.get()) : std::string();
}

Wholeness wholeness_of(std::string_view format) {
  if (format == "jpeg") return Wholeness::EveryRowReportedBeforeClose;
  if (format == "gif") return Wholeness::GifFrameDecodedFirst;
  return Wholeness::EveryRowReported;
}

// Why a GIF is refused before its frame is allocated: a first frame beyond the limits, or
// one that its data does not fill.
std::optional<ImageRejection> gif_refusal(std::string_view bytes) {
  const auto pixels = gif_first_frame(bytes);
  if (!pixels) return pixels.error();
  switch (*pixels) {
    case GifPixels::None:
      return ImageRejection{ImageRejection::Reason::Undecodable, {}, kNoPixelData};
    case GifPixels::EndEarly:
      return ImageRejection{ImageRejection::Reason::Undecodable, {}, kRowsEndEarly};
    case GifPixels::OverEightBits:
      return ImageRejection{ImageRejection::Reason::Undecodable, {}, kOverEightBits};
    case GifPixels::Whole:
    case GifPixels::Unreadable:
      break;
  }
  return std::nullopt;
}

// What the loader tells while it decodes. The size comes before it allocates the
// pixels, and an image that is refused all the same is refused right there: one beyond
// the limits, or a GIF whose codes cannot fill its frame. A size of zero makes every
// loader stop.
struct LoadWatch {
  static constexpr std::uint8_t kWhileReading = 1;
  static constexpr std::uint8_t kWhileClosing = 2;

  std::string_view bytes;
  Wholeness wholeness = Wholeness::EveryRowReported;
  std::optional<ImageRejection> refusal;
  bool closing = false;            // every byte is written; the loader is being closed
  std::vector<std::uint8_t> rows;  // for each row, when it was reported drawn
};

std::optional<ImageRejection> refusal_at_size(const LoadWatch& watch, int width, int height) {
  if (!within_image_limits(width, height)) {
    return ImageRejection{ImageRejection::Reason::TooLarge, {width, height}, {}};
  }
  if (watch.wholeness != Wholeness::GifFrameDecodedFirst) return std::nullopt;
  return gif_refusal(watch.bytes);
}

void watch_load(GdkPixbufLoader* loader, LoadWatch& watch) {
  tesk::connect_signal<void(GdkPixbufLoader*, int, int)>(
      loader, "size-prepared", [&watch](GdkPixbufLoader* self, int width, int height) {
        watch.refusal = refusal_at_size(watch, width, height);
        if (watch.refusal) {
          gdk_pixbuf_loader_set_size(self, 0, 0);
          return;
        }
        watch.rows.assign(static_cast<std::size_t>(height), 0);
      });
  tesk::connect_signal<void(GdkPixbufLoader*, int, int, int, int)>(
      loader, "area-updated", [&watch](GdkPixbufLoader*, int, int y, int, int height) {
        const std::uint8_t when =
            watch.closing ? LoadWatch::kWhileClosing : LoadWatch::kWhileReading;
        for (int row = std::max(y, 0); row < y + height; ++row) {
          if (static_cast<std::size_t>(row) < watch.rows.size()) watch.rows[row] |= when;
        }
      });
}

bool every_row_reported(const LoadWatch& watch) {
  switch (watch.wholeness) {
    case Wholeness::EveryRowReported:
      return !std::ranges::contains(watch.rows, 0);
    case Wholeness::EveryRowReportedBeforeClose:
      return std::ranges::all_of(
          watch.rows, [](std::uint8_t when) { return (when & LoadWatch::kWhileReading) != 0; });
    case Wholeness::GifFrameDecodedFirst:
      break;
  }
  return true;
}

// The decoded image, still owned by the loader.
std::expected<GdkPixbuf*, ImageRejection> decode(GdkPixbufLoader* loader, std::string_view bytes,
                                                 LoadWatch& watch) {
  GError* raw = nullptr;
  // A failed write has closed the loader already, and closing it again reports success.
  // Only a close that succeeds vouches for the whole image: a cut-off one can still
  // leave a partly drawn pixbuf behind.
  bool whole = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                       bytes.size(), &raw);
  watch.closing = true;
  whole = whole && gdk_pixbuf_loader_close(loader, &raw);
  const tesk::GErrorPtr error(raw);
  if (watch.refusal) return std::unexpected(*watch.refusal);
  if (!whole) return undecodable(error.get());
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!decoded) return undecodable("no image in it");
  if (!every_row_reported(watch)) return undecodable(kRowsEndEarly);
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
  watch.bytes = bytes;
  GError* raw = nullptr;
  const auto loader = tesk::GObjectPtr<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), &raw));
  const tesk::GErrorPtr error(raw);
  if (!loader) return undecodable(error.get());
  watch.wholeness = wholeness_of(format_name(loader.get()));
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
