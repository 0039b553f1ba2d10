// Why the recorder does not keep an image capture, and how it says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace teskpick {

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

struct ImageRejection {
  enum class Reason {
    TooLarge,     // the size it claims is beyond the image limits
    Undecodable,  // it does not decode completely (or no decoder here reads its type)
  };
  Reason reason = Reason::Undecodable;
  ImageSize claimed;   // TooLarge: the size the image states
  std::string detail;  // Undecodable: the decoder's words
};

// The line the recorder prints after its "teskpick-record: " prefix for a skipped image
// of `mime_type`, for example "skipped an image/png of 60000x60000 pixels: more than
// 100000000 pixels or 65535 on a side".
std::string skip_message(const ImageRejection& rejection, std::string_view mime_type);

}  // namespace teskpick
