// The bytes a resident picker reads from its socket, which any process of the user can
// send: what they ask for, whether the showing pastes, and for which display.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "resident_address.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto request = teskpick::parse_request(bytes);
  if (!request) return 0;
  // What is taken is spelled one way only, and names a display as the front program
  // names its own.
  FUZZ_CHECK(teskpick::request_line(*request) == bytes);
  FUZZ_CHECK(teskpick::display_name(request->display.c_str()) == request->display);
  FUZZ_CHECK(bytes.find('\n') == bytes.size() - 1);
  // The paste option is the one word between the action and the display, when it is there.
  const auto options = bytes.substr(bytes.find(' ') + 1);
  FUZZ_CHECK(request->paste == options.starts_with("paste display="));
  FUZZ_CHECK(options.starts_with("display=") || options.starts_with("paste display="));
  return 0;
}
