// The recorder's side of its image converter, teskpick-record-convert
// (converter_protocol.hpp): where the program is, and what it made of one image.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "record_failure.hpp"

namespace teskpick {

// How long one conversion may take. The converter decodes 100 megapixels at most
// (image_limits.hpp), a few seconds on a slow machine; one still running long after that
// is stuck, and under `wl-paste --watch` a recorder that waited for it would record
// nothing copied afterwards.
inline constexpr std::chrono::seconds kConverterTimeLimit{20};

// The most the converter's PNG may hold. The recorder holds it in memory whole, hashes it
// and writes it to the history; an 8K picture (33 megapixels) makes a smaller PNG even
// with transparency and no compression at all, so a larger one is no copy worth keeping.
inline constexpr std::size_t kConverterOutputLimit = std::size_t{128} << 20;

// Of the converter's standard error only the last line is used: its verdict.
inline constexpr std::size_t kConverterErrorLimit = std::size_t{64} << 10;

struct ConverterLimits {
  std::chrono::milliseconds time = kConverterTimeLimit;
  std::size_t output = kConverterOutputLimit;
};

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

// Runs the converter at `converter` on `bytes` of `mime_type`, within `limits`; it never
// outlives the recorder, and it holds none of the recorder's descriptors. A PNG beyond
// the output limit refuses the image. A failure when it gives no verdict: it is missing or
// cannot be started, it is still running at the time limit (it is killed), it ends by a
// signal or with a status other than Converted and Refused, or its output is no PNG that
// reads through (check_png). The failure's message names the converter and ends with the
// last words it wrote on standard error.
std::expected<ConverterVerdict, RecordFailure> run_converter(const std::string& converter,
                                                             std::string_view bytes,
                                                             std::string_view mime_type,
                                                             const ConverterLimits& limits = {});

}  // namespace teskpick
