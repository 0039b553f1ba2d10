// teskpick-seat-keyboard [LAYOUT [VARIANT]]: a keyboard on the seat of the compositor named
// by WAYLAND_DISPLAY until the program is ended, for benchmarks that, like the tests, run
// in a headless compositor that has none. Prints "ready" once it is there. Each line
// "KEY MODIFIERS" on stdin (a Linux input event code and an xkb modifier mask, in
// decimal) is typed with it, and answered "done" once the compositor has it, or "failed".
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "seat_keyboard.hpp"

namespace {

// Types what stdin asks for until it ends.
void type_requests(testing_support::SeatKeyboard& keyboard) {
  char line[128];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    unsigned key = 0;
    unsigned modifiers = 0;
    const bool typed =
        std::sscanf(line, "%u %u", &key, &modifiers) == 2 &&
        keyboard.tap(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(modifiers));
    std::puts(typed ? "done" : "failed");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string layout = argc > 1 ? argv[1] : "us";
  const std::string variant = argc > 2 ? argv[2] : "";
  testing_support::SeatKeyboard keyboard(layout, variant);
  if (!keyboard.ready()) {
    std::fputs("teskpick-seat-keyboard: no keyboard could be put on the seat\n", stderr);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  type_requests(keyboard);
  // Then until SIGTERM or SIGINT ends it; its connection goes with the process.
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGTERM);
  sigaddset(&wanted, SIGINT);
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  int received = 0;
  sigwait(&wanted, &received);
  return 0;
}
