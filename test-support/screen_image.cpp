#include "screen_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>

namespace testing_support {

std::optional<ScreenImage> ScreenImage::load(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (pixbuf == nullptr) return std::nullopt;
  ScreenImage image;
  image.width_ = gdk_pixbuf_get_width(pixbuf);
  image.height_ = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels_.reserve(static_cast<std::size_t>(image.width_) * image.height_);
  for (int y = 0; y < image.height_; ++y) {
    for (int x = 0; x < image.width_; ++x) {
      const guchar* p = data + y * stride + x * channels;
      image.pixels_.push_back(Rgb{p[0], p[1], p[2]});
    }
  }
  g_object_unref(pixbuf);
  return image;
}

template <typename Keep>
std::optional<Box> ScreenImage::bounds_where(Keep keep) const {
  int left = width_, top = height_, right = -1, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (!keep(at(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Box{left, top, right - left + 1, bottom - top + 1};
}

std::optional<Box> ScreenImage::bounds_of_content(Rgb background) const {
  return bounds_where([background](Rgb pixel) { return pixel != background; });
}

std::optional<Box> ScreenImage::bounds_of(Rgb colour) const {
  return bounds_where([colour](Rgb pixel) { return pixel == colour; });
}

std::size_t ScreenImage::count(Rgb colour) const {
  return static_cast<std::size_t>(std::count(pixels_.begin(), pixels_.end(), colour));
}

std::size_t ScreenImage::count_near(Rgb colour, int tolerance) const {
  return static_cast<std::size_t>(std::count_if(pixels_.begin(), pixels_.end(), [&](Rgb p) {
    return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
           std::abs(p.b - colour.b) <= tolerance;
  }));
}

}  // namespace testing_support
