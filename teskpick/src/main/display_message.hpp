// What a resident picker says when it has no display to open: most often a systemd user
// manager that was never given the session's WAYLAND_DISPLAY.
#pragma once

#include <string>

namespace teskpick {

// One line for standard error, "teskpick: " first, that names what is missing (the
// variable, or the display it names) and the command that hands the session's display
// to the user manager.
std::string display_unavailable_message(const char* wayland_display);

}  // namespace teskpick
