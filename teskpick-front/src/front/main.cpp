// What the key binding runs: `teskpick`. With no arguments, or with --paste alone, it
// first asks a resident picker, if one runs for this user and display, to show itself
// (or hide, when it is shown), and is done once it has answered; that takes a connect
// and a few bytes, and this program loads nothing but the C library for it (the C++
// runtime is built in).
// Otherwise, and whenever no resident takes the request, it becomes the picker program
// itself (one exec, same process, same arguments), which starts as it always has: lock,
// history, panel, exit status, screenshot mode.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "front_arguments.hpp"
#include "helper_program.hpp"
#include "resident_address.hpp"
#include "wake_resident.hpp"

namespace {

// A resident serves the display it opened alone, so the request names this one; a
// display that has no name to give cannot be asked for, and the picker starts.
bool woke_resident(const teskpick::ResidentOptions& options) {
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  auto display = teskpick::display_name(wayland_display);
  if (!display) return false;
  return teskpick::wake_resident(
      teskpick::resident_socket_candidates(std::getenv("XDG_RUNTIME_DIR"), wayland_display),
      {teskpick::ResidentRequest::Toggle, std::move(*display), options.paste});
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  const auto options = teskpick::resident_options(arguments);
  if (options && woke_resident(*options)) return 0;
  const std::string picker = teskpick::helper_program(
      TESKPICK_PICKER_NAME, TESKPICK_PICKER_FROM_BINDIR, TESKPICK_INSTALLED_PICKER);
  char* fallback[] = {const_cast<char*>("teskpick"), nullptr};
  ::execv(picker.c_str(), argc > 0 ? argv : fallback);
  std::fprintf(stderr, "teskpick: cannot run the picker %s: %s\n", picker.c_str(),
               std::strerror(errno));
  return 1;
}
