#include "image_rejection.hpp"

#include <algorithm>
#include <format>

#include "image_limits.hpp"

namespace teskpick {

std::string skip_message(const ImageRejection& rejection, std::string_view mime_type) {
  if (rejection.reason == ImageRejection::Reason::TooLarge) {
    return std::format("skipped an {} of {}x{} pixels: more than {} pixels or {} on a side",
                       mime_type, rejection.claimed.width, rejection.claimed.height,
                       kMaxImagePixels, kMaxImageSide);
  }
  std::string message = std::format("skipped an {} that does not decode completely", mime_type);
  if (!rejection.detail.empty()) message += ": " + rejection.detail;
  // The decoder's words stay on the one line.
  std::ranges::replace(message, '\n', ' ');
  return message;
}

}  // namespace teskpick
