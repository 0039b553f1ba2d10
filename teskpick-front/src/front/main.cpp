// What the key binding runs: `teskpick`. With no arguments it first asks a resident
// picker, if one runs for this user and display, to show itself (or hide, when it is
// shown), and is done; that takes a connect and a few bytes, and this program loads
// nothing but the C library for it (the C++ runtime is built in). Otherwise, and
// whenever no resident answers, it becomes the picker program itself (one exec, same
// process, same arguments), which starts as it always has: lock, history, panel, exit
// status, screenshot mode.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper_program.hpp"
#include "resident_address.hpp"
#include "wake_resident.hpp"

namespace {

bool woke_resident() {
  return teskpick::wake_resident(
      teskpick::resident_socket_candidates(std::getenv("XDG_RUNTIME_DIR"),
                                           std::getenv("WAYLAND_DISPLAY")),
      teskpick::ResidentRequest::Toggle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1 && woke_resident()) return 0;
  const std::string picker = teskpick::helper_program(
      TESKPICK_PICKER_NAME, TESKPICK_PICKER_FROM_BINDIR, TESKPICK_INSTALLED_PICKER);
  char* fallback[] = {const_cast<char*>("teskpick"), nullptr};
  ::execv(picker.c_str(), argc > 0 ? argv : fallback);
  std::fprintf(stderr, "teskpick: cannot run the picker %s: %s\n", picker.c_str(),
               std::strerror(errno));
  return 1;
}
