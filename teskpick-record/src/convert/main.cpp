// The recorder's image converter (converter_protocol.hpp): `teskpick-record-convert
// MIME_TYPE` reads an image of that type on standard input and writes it as PNG on
// standard output. It is a program of its own so that only the copies that need it load
// gdk-pixbuf and all it brings along: the recorder runs it for JPEG, GIF, WebP and BMP.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "converter_protocol.hpp"
#include "image_conversion.hpp"
#include "image_rejection.hpp"
#include "whole_stream.hpp"

namespace {

using teskpick::ConverterStatus;

int say(ConverterStatus status, const std::string& line) {
  const std::string said = std::string(teskpick::kConverterPrefix) + line + "\n";
  std::fputs(said.c_str(), stderr);
  return static_cast<int>(status);
}

std::string os_message(int error) { return std::generic_category().message(error); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return say(ConverterStatus::Usage,
               "expects the image's MIME type as its one argument: teskpick-record-convert "
               "MIME_TYPE < IMAGE > PNG");
  }
  const std::string_view mime_type = argv[1];
  const auto bytes = teskpick::read_to_end(STDIN_FILENO);
  if (!bytes) {
    return say(ConverterStatus::Failed, "cannot read standard input: " + os_message(bytes.error()));
  }
  const auto png = teskpick::convert_to_png(*bytes, mime_type);
  if (!png) return say(ConverterStatus::Refused, teskpick::skip_message(png.error(), mime_type));
  if (const auto written = teskpick::write_all(STDOUT_FILENO, *png); !written) {
    return say(ConverterStatus::Failed,
               "cannot write standard output: " + os_message(written.error()));
  }
  return static_cast<int>(ConverterStatus::Converted);
}
