// --ignore-app: which application has the keyboard focus at the moment of a copy. No
// Wayland protocol says which program copied; the focused window's application is the
// practical answer, and the compositor's IPC gives it: Hyprland's j/activewindow (its
// `class`), sway's GET_TREE (the focused node's `app_id`, or `window_properties.class`
// for an X11 window). Other compositors cannot be asked.
#pragma once

#include <expected>
#include <string>

namespace teskpick {

// Why no application could be named.
enum class FocusUnknown {
  NoCompositorIpc,  // neither Hyprland nor sway is running this session
  NoAnswer,         // the compositor did not answer in time, or not in its own form
};

// The focused window's application; empty when no window has the focus. Each exchange
// waits at most 2 seconds, as the picker's do.
std::expected<std::string, FocusUnknown> focused_app();

}  // namespace teskpick
