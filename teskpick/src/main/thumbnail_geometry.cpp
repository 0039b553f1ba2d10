#include "thumbnail_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace teskpick {
namespace {

int at_scale(int logical, double scale) {
  return std::max(1, static_cast<int>(std::lround(logical * scale)));
}

int standard_box_holding(double side) {
  if (side <= kNormalBox) return kNormalBox;
  if (side <= kLargeBox) return kLargeBox;
  return kXLargeBox;
}

}  // namespace

PixelSize fit_in_box(PixelSize size, int box) {
  const int box_width = std::min(size.width, box);
  const int box_height = std::min(size.height, box);
  PixelSize fitted{box_width, box_height};
  if (static_cast<double>(size.height) * box_width > static_cast<double>(size.width) * box_height) {
    fitted.width =
        static_cast<int>(0.5 + static_cast<double>(size.width) * box_height / size.height);
  } else {
    fitted.height =
        static_cast<int>(0.5 + static_cast<double>(size.height) * box_width / size.width);
  }
  return {std::max(1, fitted.width), std::max(1, fitted.height)};
}

ShownSize shown_size(PixelSize thumbnail, double scale) {
  // Whatever box the thumbnail came from, the layout follows the "normal" one, so a row
  // is the same size at every scale.
  const PixelSize normal = fit_in_box(thumbnail, kNormalBox);
  PixelSize logical = normal;
  if (normal.height > kThumbnailBox) {
    logical = {std::max(1, static_cast<int>(static_cast<long long>(normal.width) * kThumbnailBox /
                                            normal.height)),
               kThumbnailBox};
  }
  PixelSize device{at_scale(logical.width, scale), at_scale(logical.height, scale)};
  // A thumbnail with fewer pixels is shown with all it has.
  if (device.width > thumbnail.width || device.height > thumbnail.height) device = thumbnail;
  return {logical, device};
}

int box_for_scale(PixelSize normal, double scale) {
  const int needed = shown_size(normal, 1).logical.height;
  const int needed_height = at_scale(needed, scale);
  const bool whole_image = normal.width < kNormalBox && normal.height < kNormalBox;
  if (whole_image || normal.height >= needed_height) return kNormalBox;
  // A larger box holds the image larger by the ratio of the boxes.
  return standard_box_holding(static_cast<double>(kNormalBox) * needed_height / normal.height);
}

int largest_box_for_scale(double scale) {
  // A wide image is shown as wide as its "normal" thumbnail, the box's full side.
  return standard_box_holding(std::ceil(kNormalBox * scale - 1e-9));
}

}  // namespace teskpick
