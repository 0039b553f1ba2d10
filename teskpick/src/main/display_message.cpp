#include "display_message.hpp"

namespace teskpick {
namespace {

// The variable as it is, but kept to one line.
std::string printable(const char* text) {
  std::string shown;
  for (const char* c = text; *c; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    shown += byte < 0x20 || byte == 0x7f ? '?' : *c;
  }
  return shown;
}

}  // namespace

std::string display_unavailable_message(const char* wayland_display) {
  const std::string missing =
      wayland_display && *wayland_display
          ? "cannot open the Wayland display " + printable(wayland_display)
          : std::string("no Wayland display to open: WAYLAND_DISPLAY is not set");
  return "teskpick: " + missing +
         " (a user manager that starts the resident picker gets the session's with "
         "systemctl --user import-environment WAYLAND_DISPLAY)\n";
}

}  // namespace teskpick
