// The recorder's side of its image converter, teskpick-record-convert
// (converter_protocol.hpp): where the program is, and what it made of one image.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "record_failure.hpp"

namespace teskpick {

// Where the converter is: beside the running recorder, as in the build folder, or else
// where an install puts it (the libexec folder's teskpick/), found from the recorder's
// own folder, so that an install whose prefix was moved, or staged below a DESTDIR,
// still uses its own. When neither is there, the installed path: running it then fails
// with a message that names it.
std::string converter_path();

// An image the converter would not turn into PNG, with the recorder's skip message.
struct ImageRefused {
  std::string skip_message;  // for example "skipped an image/gif that does not decode ..."
};

// The converter's verdict: the image as PNG, or why it is not kept.
using ConverterVerdict = std::expected<std::string, ImageRefused>;

// Runs the converter at `converter` on `bytes` of `mime_type`. A failure when it gives
// no verdict: it is missing or cannot be started, it ends by a signal or with a status
// other than Converted and Refused, or its output is not a PNG. The failure's message
// names the converter and ends with the last words it wrote on standard error.
std::expected<ConverterVerdict, RecordFailure> run_converter(const std::string& converter,
                                                             std::string_view bytes,
                                                             std::string_view mime_type);

}  // namespace teskpick
