// How the recorder and its image converter, teskpick-record-convert, talk. The recorder
// runs the converter for JPEG, GIF, WebP and BMP only, so that a text or PNG copy, nearly
// every one, starts without gdk-pixbuf and all it loads (GIO, libjpeg, libmount, ...).
//
//   teskpick-record-convert MIME_TYPE < IMAGE > PNG
//
// The image's bytes come on standard input and its type as the one argument. The exit
// status says what became of it.
#pragma once

#include <string_view>

namespace teskpick {

inline constexpr std::string_view kConverterName = "teskpick-record-convert";
// What each line the converter writes on standard error begins with.
inline constexpr std::string_view kConverterPrefix = "teskpick-record-convert: ";

enum class ConverterStatus : int {
  Converted = 0,  // the PNG is on standard output
  Failed = 1,     // standard input or output failed; one line on standard error says why
  Usage = 2,      // not exactly one argument
  // The image is not kept: beyond the image limits, or it does not decode completely.
  // The last line on standard error is "teskpick-record-convert: " and the recorder's
  // skip message (skip_message), for example "skipped an image/gif of 20000x20000
  // pixels: more than ...".
  Refused = 3,
};

}  // namespace teskpick
