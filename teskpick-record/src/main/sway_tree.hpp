// sway's IPC, as far as the recorder asks it: the framing of its messages and, in the
// reply to GET_TREE, the application of the focused window. Only bytes in, records out:
// the socket is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace teskpick {

inline constexpr std::uint32_t kSwayGetTree = 4;
inline constexpr std::size_t kSwayHeaderBytes = 14;  // "i3-ipc", length, type

// A message: the magic "i3-ipc", the payload's length and the type (native byte order),
// then the payload.
std::string sway_message(std::uint32_t type, std::string_view payload = {});

struct SwayHeader {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
};
// The header at the start of `bytes`: none without the magic or with too few bytes. The
// length is as the peer claims it; the caller holds it to a cap.
std::optional<SwayHeader> read_sway_header(std::string_view bytes);

// The focused window's application in a GET_TREE reply: its app_id, or for an X11 window
// its window_properties.class. Empty when the focus is on no window (an empty workspace);
// none when the value is not a tree of that shape.
std::optional<std::string> focused_app_in_tree(const nlohmann::json& tree);

}  // namespace teskpick
