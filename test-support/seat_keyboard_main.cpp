// teskpick-seat-keyboard [LAYOUT [VARIANT]]: a keyboard on the seat of the compositor named
// by WAYLAND_DISPLAY until the program is ended, for benchmarks that, like the tests, run
// in a headless compositor that has none. Prints "ready" once it is there.
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "seat_keyboard.hpp"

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
  // Until SIGTERM or SIGINT ends it; its connection goes with the process.
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGTERM);
  sigaddset(&wanted, SIGINT);
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  int received = 0;
  sigwait(&wanted, &received);
  return 0;
}
