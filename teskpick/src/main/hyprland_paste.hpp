// Pasting under Hyprland: the compositor itself sends the chord to the window that had the
// keyboard when the panel opened, named by its address, so nothing depends on where the
// keyboard goes once the panel is gone.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "paste_chord_choice.hpp"
#include "unix_socket.hpp"

namespace teskpick {

// The window to paste into, from the "j/activewindow" reply that places the panel: read
// for a fullscreen window too. `class_name` may be empty.
struct HyprlandTarget {
  std::string address;  // "0x" and hexadecimal digits
  std::string class_name;

  bool operator==(const HyprlandTarget&) const = default;
};

// None when the reply names no window ("{}") or an address of another shape.
std::optional<HyprlandTarget> paste_target_from_json(const nlohmann::json& value);

// How a dispatch is spelled. A Hyprland configured in Lua (0.55 and later) reads the
// dispatch as a Lua expression; every other takes the dispatcher's name and its
// arguments.
enum class HyprlandDialect { Classic, Lua };

// From the reply to "j/status": Lua when it is an object whose "configProvider" is "lua";
// Classic for any other reply, none included (versions before the Lua configuration
// answer "unknown request").
HyprlandDialect dialect_from_status(const std::optional<std::string>& reply);

// "dispatch sendshortcut CTRL,V,address:0x…", or in Lua
// "dispatch hl.dsp.send_shortcut({mods=\"CTRL\", key=\"V\", window=\"address:0x…\"})".
std::string send_shortcut_request(HyprlandDialect dialect, PasteKeys keys,
                                  std::string_view address);

// Why Hyprland sent no keys.
struct HyprlandPasteError {
  std::optional<std::string> reply;  // what it answered instead of "ok"; none: no answer
  // Why no answer came.
  SocketFailure failure = SocketFailure::Unreachable;
  bool operator==(const HyprlandPasteError&) const = default;
};

// Only "ok" (a line feed after it allowed) is success.
std::expected<void, HyprlandPasteError> dispatch_outcome(
    const std::expected<std::string, SocketFailure>& reply);

// Asks "j/status" for the dialect, then sends the shortcut to the window at `address`
// and reads the answer; both exchanges together take at most kCompositorPatience.
std::expected<void, HyprlandPasteError> hyprland_send_shortcut(std::string_view address,
                                                               PasteKeys keys);

// One line, without the program's prefix and line feed: why nothing was pasted.
std::string describe(const HyprlandPasteError& error);

}  // namespace teskpick
