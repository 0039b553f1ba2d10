// What a resident picker without a display says.
#include "display_message.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

TEST(DisplayUnavailableMessage, OneLineThatNamesWhatIsMissingAndTheCure) {
  const std::string cure =
      " (a user manager that starts the resident picker gets the session's with systemctl "
      "--user import-environment WAYLAND_DISPLAY)\n";
  // An unset and an empty variable share one message. In the last case the newline and the DEL
  // byte 0x7F each turn into '?', so "way\nland\x7f" reads "way?land?" and the message keeps to
  // its single line.
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, "teskpick: no Wayland display to open: WAYLAND_DISPLAY is not set" + cure},
      {"", "teskpick: no Wayland display to open: WAYLAND_DISPLAY is not set" + cure},
      {"wayland-9", "teskpick: cannot open the Wayland display wayland-9" + cure},
      {"/run/user/7/wayland-1",
       "teskpick: cannot open the Wayland display /run/user/7/wayland-1" + cure},
      {"way\nland\x7f", "teskpick: cannot open the Wayland display way?land?" + cure},
  };
  for (const auto& [variable, message] : cases) {
    EXPECT_EQ(display_unavailable_message(variable), message) << (variable ? variable : "(unset)");
  }
}

}  // namespace
}  // namespace teskpick
