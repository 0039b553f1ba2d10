// teskpick-clip-source: an application's copy as a clipboard manager sees it, for the
// recorder's tests. It sets the clipboard (with --primary the primary selection) through
// wlr data control, which needs no window and no keyboard focus, offers the given
// formats, and serves them until another copy takes the selection; then it exits 0.
// Beside well-behaved formats it offers misbehaving ones, as real sources can be.
//
//   teskpick-clip-source [--primary] [--log FILE] [--offer TYPE=TEXT]...
//                        [--offer-file TYPE=PATH]... [--stall TYPE] [--endless TYPE]
//                        [--dies TYPE] [--extra-types N]
//   teskpick-clip-source [--primary] --clear
//
//   --offer, --offer-file  a format and its bytes; the offer keeps the order given
//   --stall TYPE           takes the pipe and neither writes nor closes it (until the
//                          reader closes: the program stays until then)
//   --endless TYPE         writes without end, until the reader closes
//   --dies TYPE            writes a few bytes and exits at once (status 3)
//   --extra-types N        N more types application/x-teskpick-extra-K, one byte each
//   --log FILE             appends a line per request, the type asked for
//   --clear                sets an empty selection and exits
//
// Prints "ready" once the selection is set. Every transfer runs at once and without
// blocking the others: a reader that never reads holds up no other request.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.hpp"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

using teskpick::UniqueFd;

enum class Serving { kBytes, kStall, kEndless, kDies };

struct Format {
  std::string type;
  Serving serving = Serving::kBytes;
  std::string bytes;
};

struct Options {
  bool primary = false;
  bool clear = false;
  std::string log;
  std::vector<Format> formats;  // in offer order
};

constexpr int kDiedOnPurpose = 3;
constexpr std::string_view kUsage =
    "usage: teskpick-clip-source [--primary] [--log FILE] [--offer TYPE=TEXT]... "
    "[--offer-file TYPE=PATH]... [--stall TYPE] [--endless TYPE] [--dies TYPE] "
    "[--extra-types N] | [--primary] --clear\n";

// Where TYPE=VALUE splits: at the first '=' that is not a parameter's own, so
// "text/plain;charset=utf-8=a=b" is the type "text/plain;charset=utf-8" and the text "a=b".
std::optional<std::pair<std::string, std::string>> split_type(std::string_view argument) {
  bool in_parameter_name = false;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (c == ';') {
      in_parameter_name = true;
    } else if (c == '=' && in_parameter_name) {
      in_parameter_name = false;
    } else if (c == '=') {
      if (i == 0) return std::nullopt;
      return std::pair{std::string(argument.substr(0, i)), std::string(argument.substr(i + 1))};
    }
  }
  return std::nullopt;
}

// A type named again keeps its place in the offer and takes the later way of serving.
void add_format(Options& options, Format format) {
  for (Format& known : options.formats) {
    if (known.type == format.type) {
      known = std::move(format);
      return;
    }
  }
  options.formats.push_back(std::move(format));
}

std::optional<std::string> file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--primary") {
      options.primary = true;
      continue;
    }
    if (flag == "--clear") {
      options.clear = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (flag == "--log") {
      options.log = value;
    } else if (flag == "--offer" || flag == "--offer-file") {
      auto split = split_type(value);
      if (!split) return std::nullopt;
      auto bytes = flag == "--offer" ? std::optional(split->second) : file_text(split->second);
      if (!bytes) {
        std::fprintf(stderr, "teskpick-clip-source: cannot read %s\n", split->second.c_str());
        return std::nullopt;
      }
      add_format(options, {split->first, Serving::kBytes, std::move(*bytes)});
    } else if (flag == "--stall") {
      add_format(options, {value, Serving::kStall, {}});
    } else if (flag == "--endless") {
      add_format(options, {value, Serving::kEndless, {}});
    } else if (flag == "--dies") {
      add_format(options, {value, Serving::kDies, {}});
    } else if (flag == "--extra-types") {
      const int count = std::atoi(value.c_str());
      for (int k = 1; k <= count; ++k) {
        add_format(options,
                   {"application/x-teskpick-extra-" + std::to_string(k), Serving::kBytes, "x"});
      }
    } else {
      return std::nullopt;
    }
  }
  if (options.clear != options.formats.empty()) return std::nullopt;
  return options;
}

// One transfer under way: the bytes left to write, or without end.
struct Transfer {
  UniqueFd fd;
  std::string bytes;
  std::size_t written = 0;
  bool endless = false;
};

// Writes what the pipe takes now. False once the transfer is over: all written, or the
// reader gone.
bool advance(Transfer& transfer) {
  static const std::string kEndlessChunk = [] {
    std::string chunk;
    while (chunk.size() < 65536) chunk += "an endless copy ";
    return chunk;
  }();
  for (;;) {
    const std::string& source = transfer.endless ? kEndlessChunk : transfer.bytes;
    const std::size_t offset = transfer.endless ? 0 : transfer.written;
    if (offset == source.size()) return false;
    const ssize_t count =
        ::write(transfer.fd.get(), source.data() + offset, source.size() - offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN;
    }
    if (!transfer.endless) transfer.written += static_cast<std::size_t>(count);
  }
}

struct ClipSource {
  Options options;
  UniqueFd log;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  std::uint32_t manager_version = 0;
  std::vector<Transfer> transfers;
  std::vector<UniqueFd> stalled;  // kept open to the end, as a hung application would
  bool cancelled = false;
  bool finished = false;
  bool ready = false;  // "ready" printed: a source that dies goes no sooner
  bool dying = false;

  const Format* format(std::string_view type) const {
    for (const Format& format : options.formats) {
      if (format.type == type) return &format;
    }
    return nullptr;
  }

  void log_request(std::string_view type) const {
    if (!log) return;
    const std::string line = std::string(type) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(log.get(), line.data(), line.size());
  }

  void send(const char* type, int raw_fd) {
    UniqueFd fd(raw_fd);
    log_request(type);
    const Format* asked = format(type);
    if (asked == nullptr) return;
    switch (asked->serving) {
      case Serving::kStall:
        stalled.push_back(std::move(fd));
        return;
      case Serving::kDies: {
        [[maybe_unused]] const ssize_t written = ::write(fd.get(), "a few by", 8);
        if (ready) std::_Exit(kDiedOnPurpose);
        dying = true;
        stalled.push_back(std::move(fd));
        return;
      }
      case Serving::kBytes:
      case Serving::kEndless:
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
        Transfer transfer{std::move(fd), asked->bytes, 0, asked->serving == Serving::kEndless};
        if (advance(transfer)) transfers.push_back(std::move(transfer));
        return;
    }
  }
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto* source = static_cast<ClipSource*>(data);
  const std::string_view kind(interface);
  if (kind == wl_seat_interface.name && source->seat == nullptr) {
    source->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (kind == zwlr_data_control_manager_v1_interface.name) {
    source->manager_version = std::min<std::uint32_t>(version, 2);
    source->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_data_control_manager_v1_interface, source->manager_version));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_send(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
  static_cast<ClipSource*>(data)->send(type, fd);
}

void on_cancelled(void* data, zwlr_data_control_source_v1*) {
  static_cast<ClipSource*>(data)->cancelled = true;
}

constexpr zwlr_data_control_source_v1_listener kSourceListener{on_send, on_cancelled};

// The selections the device reports, this program's own included, are of no interest.
void drop_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  if (offer != nullptr) zwlr_data_control_offer_v1_destroy(offer);
}

void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

void on_finished(void* data, zwlr_data_control_device_v1*) {
  static_cast<ClipSource*>(data)->finished = true;
}

constexpr zwlr_data_control_device_v1_listener kDeviceListener{on_data_offer, drop_offer,
                                                               on_finished, drop_offer};

// Until the selection is taken and no transfer is left: one with an end is written out,
// and an endless or stalled one lasts until its reader closes, as it would with an
// application that hangs or copied something huge. False when the display or the device
// went away first.
bool serve(wl_display* display, ClipSource& source) {
  for (;;) {
    if (source.finished) return false;
    if (source.cancelled && source.transfers.empty() && source.stalled.empty()) return true;
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return false;
    }
    wl_display_flush(display);
    // A pipe whose reader has closed reports an error, asked for or not.
    std::vector<pollfd> watched{{wl_display_get_fd(display), POLLIN, 0}};
    for (const Transfer& transfer : source.transfers) {
      watched.push_back({transfer.fd.get(), POLLOUT, 0});
    }
    for (const UniqueFd& stalled : source.stalled) watched.push_back({stalled.get(), 0, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      return false;
    }
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      if (wl_display_read_events(display) < 0) return false;
    } else {
      wl_display_cancel_read(display);
    }
    // Only those polled, the first ones: a request dispatched below adds at the ends.
    const std::size_t transfers = source.transfers.size();
    const std::size_t stalled = source.stalled.size();
    std::vector<Transfer> going;
    for (std::size_t i = 0; i < transfers; ++i) {
      Transfer& transfer = source.transfers[i];
      if (watched[1 + i].revents != 0 && !advance(transfer)) continue;
      going.push_back(std::move(transfer));
    }
    std::vector<UniqueFd> still_stalled;
    for (std::size_t i = 0; i < stalled; ++i) {
      if (watched[1 + transfers + i].revents != 0) continue;
      still_stalled.push_back(std::move(source.stalled[i]));
    }
    source.transfers = std::move(going);
    source.stalled = std::move(still_stalled);
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
}

int fail(const char* message) {
  std::fprintf(stderr, "teskpick-clip-source: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  // A reader that closes early is an ordinary end of a transfer.
  std::signal(SIGPIPE, SIG_IGN);

  ClipSource source;
  source.options = std::move(*options);
  if (!source.options.log.empty()) {
    source.log = UniqueFd(
        ::open(source.options.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!source.log) return fail("cannot open the log");
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return fail("cannot connect to the Wayland display");
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &source);
  wl_display_roundtrip(display);
  if (source.seat == nullptr || source.manager == nullptr) {
    return fail("the compositor offers no seat or no wlr data control");
  }
  if (source.options.primary && source.manager_version < 2) {
    return fail("the compositor's data control has no primary selection");
  }

  auto* device = zwlr_data_control_manager_v1_get_data_device(source.manager, source.seat);
  zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &source);
  zwlr_data_control_source_v1* offered = nullptr;
  if (!source.options.clear) {
    offered = zwlr_data_control_manager_v1_create_data_source(source.manager);
    zwlr_data_control_source_v1_add_listener(offered, &kSourceListener, &source);
    for (const Format& format : source.options.formats) {
      zwlr_data_control_source_v1_offer(offered, format.type.c_str());
    }
  }
  if (source.options.primary) {
    zwlr_data_control_device_v1_set_primary_selection(device, offered);
  } else {
    zwlr_data_control_device_v1_set_selection(device, offered);
  }
  if (wl_display_roundtrip(display) < 0) return fail("the Wayland display went away");
  std::puts("ready");
  std::fflush(stdout);
  source.ready = true;
  if (source.dying) std::_Exit(kDiedOnPurpose);
  if (source.options.clear) return 0;
  if (!serve(display, source)) return fail("the Wayland display or its data control went away");
  return 0;
}
