// sway's answer to GET_TREE, from whatever listens on SWAYSOCK: a header, then the tree
// in which the focused window's application is looked for.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "sway_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto header = teskpick::read_sway_header(bytes);
  if (header) {
    // A header read back is one of the form this program writes, whatever its type.
    FUZZ_CHECK(bytes.starts_with("i3-ipc"));
    const auto framed = teskpick::read_sway_header(teskpick::sway_message(header->type));
    FUZZ_CHECK(framed && framed->type == header->type && framed->length == 0);
  }
  const auto payload =
      bytes.size() >= teskpick::kSwayHeaderBytes ? bytes.substr(teskpick::kSwayHeaderBytes) : bytes;
  const auto tree = nlohmann::json::parse(payload, nullptr, false);
  if (tree.is_discarded()) return 0;
  const auto app = teskpick::focused_app_in_tree(tree);
  // Only an object can be a tree.
  if (app) FUZZ_CHECK(tree.is_object());
  return 0;
}
