// --ignore-app: which application has the keyboard focus at the moment of a copy. No
// Wayland protocol says which program copied; the focused window's application is the
// practical answer, and the compositor's IPC gives it: Hyprland's j/activewindow (its
// `class`), sway's GET_TREE (the focused node's `app_id`, or `window_properties.class`
// for an X11 window). Other compositors cannot be asked.
#pragma once

#include <expected>
#include <string>

namespace teskpick {

enum class Compositor { Hyprland, Sway };

// Why no application could be named.
struct FocusUnknown {
  enum class Why {
    NoCompositorIpc,  // neither Hyprland nor sway is running this session
    Unreachable,      // the compositor's socket is missing, or nothing accepts there
    ForeignPeer,      // another user's program serves the socket: nothing was asked
    TimedOut,         // no whole answer in time
    TooLong,          // an answer longer than its cap, left unread
    NoAnswer,         // the connection failed, or the answer is not in its own form
  };
  Why why = Why::NoCompositorIpc;
  Compositor compositor = Compositor::Hyprland;  // the one asked last

  bool operator==(const FocusUnknown&) const = default;
};

// One line without the program's prefix, for every reason but NoCompositorIpc: why this
// copy is recorded without the check.
std::string describe(const FocusUnknown& unknown);

// The focused window's application; empty when no window has the focus. Hyprland is asked
// when its signature is set, and sway (SWAYSOCK) when it is not, or when Hyprland's socket
// is missing or refuses: a signature left behind by an earlier session. Everything asked
// takes at most kCompositorPatience together.
std::expected<std::string, FocusUnknown> focused_app();

}  // namespace teskpick
