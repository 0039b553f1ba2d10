// Program entry: `teskpick-offer --entry ID` puts a history entry on the clipboard with
// every format it was copied in and serves it, as wl-copy would, until another program
// takes the clipboard (status 0). The picker that runs it reads its standard output:
// "ready" once the clipboard is confirmed its own, or "unsupported" (status 2) when the
// compositor has no data control, to copy otherwise. Any other failure is one line on
// standard error and status 1, with nothing on standard output.
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "clipboard_source.hpp"
#include "entry_reading.hpp"
#include "forked_send.hpp"
#include "offer_command_line.hpp"
#include "offered_formats.hpp"
#include "unique_fd.hpp"

namespace {

struct DisplayDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using Display = std::unique_ptr<wl_display, DisplayDisconnect>;

int fail(std::string_view line) {
  std::fprintf(stderr, "teskpick-offer: %.*s\n", static_cast<int>(line.size()), line.data());
  return 1;
}

int taking_failed(teskpick::SourceFailure failure) {
  switch (failure) {
    case teskpick::SourceFailure::Unsupported:
      // Said on standard output alone: the picker copies another way, and nothing is
      // wrong that a person should read about.
      std::fputs("unsupported\n", stdout);
      std::fflush(stdout);
      return 2;
    case teskpick::SourceFailure::DisplayGone:
      return fail("the Wayland display went away");
    case teskpick::SourceFailure::TakenFirst:
      return fail("another program took the clipboard first");
  }
  return fail("the clipboard could not be taken");
}

// "ready", and standard output stays open for as long as the clipboard is served: the
// picker that reads it sees its end as this offer's end, right before it sends the paste
// keys. Should the picker have gone meanwhile, the clipboard is served all the same.
void say_ready() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  auto cli = teskpick::parse_offer_command_line(std::vector<std::string>(argv, argv + argc));
  if (!cli) {
    std::fputs(cli.error().text.c_str(), cli.error().to_stdout ? stdout : stderr);
    return cli.error().status;
  }
  const auto entry = teskpick::read_entry(cli->entry);
  if (!entry) return fail(entry.error());
  if (auto prepared = teskpick::prepare_forked_sends(); !prepared) {
    return fail("cannot set up serving: " + std::generic_category().message(prepared.error()));
  }
  const Display display(wl_display_connect(nullptr));
  if (!display) return fail("cannot connect to the Wayland display");
  auto source = teskpick::ClipboardSource::take(display.get(), teskpick::offered_formats(*entry));
  if (!source) return taking_failed(source.error());
  say_ready();
  if (!(*source)->serve()) return fail("the Wayland display went away");
  return 0;
}
