#include "clipboard_source.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "data_control_protocols.hpp"
#include "forked_send.hpp"
#include "unique_fd.hpp"

namespace teskpick {
namespace {

template <class P>
class ProtocolSource final : public ClipboardSource {
 public:
  ProtocolSource(wl_display* display, wl_registry* registry, Global manager, Global seat,
                 std::vector<OfferedFormat> formats)
      : display_(display), formats_(std::move(formats)), bound_(registry, manager, seat) {
    P::add_device_listener(bound_.device(), &kDeviceListener, this);
    source_ = P::create_data_source(bound_.manager());
    P::add_source_listener(source_, &kSourceListener, this);
    for (const OfferedFormat& format : formats_) P::offer(source_, format.name.c_str());
    P::set_selection(bound_.device(), source_);
  }
  ProtocolSource(const ProtocolSource&) = delete;
  ProtocolSource& operator=(const ProtocolSource&) = delete;
  // The source goes before the device it was set on.
  ~ProtocolSource() override { P::destroy_source(source_); }

  bool cancelled() const { return cancelled_; }

  bool serve() override {
    while (!cancelled_) {
      if (wl_display_dispatch(display_) < 0) return false;
    }
    return true;
  }

 private:
  static ProtocolSource& self(void* data) { return *static_cast<ProtocolSource*>(data); }

  static void on_send(void* data, typename P::Source*, const char* mime_type, std::int32_t fd) {
    self(data).send(mime_type, UniqueFd(fd));
  }

  static void on_cancelled(void* data, typename P::Source*) { self(data).cancelled_ = true; }

  // Other selections, this source's own among them, are of no interest: their offers go
  // as they come.
  static void on_data_offer(void*, typename P::Device*, typename P::Offer*) {}

  static void on_selection(void*, typename P::Device*, typename P::Offer* offer) {
    if (offer != nullptr) P::destroy_offer(offer);
  }

  static void on_finished(void* data, typename P::Device*) { self(data).bound_.finish(); }

  // A name that was never offered has no bytes: the reader finds the pipe closed.
  void send(std::string_view name, UniqueFd target) {
    const auto format = std::ranges::find_if(
        formats_, [&](const OfferedFormat& offered) { return offered.name == name; });
    if (format == formats_.end()) return;
    // Without a child the reader gets nothing, as from a source that failed; the
    // clipboard is served on for the next paste.
    (void)send_from_child(std::move(target), format->bytes, wl_display_get_fd(display_));
  }

  static constexpr typename P::SourceListener kSourceListener{on_send, on_cancelled};
  static constexpr typename P::DeviceListener kDeviceListener{on_data_offer, on_selection,
                                                              on_finished, on_selection};

  wl_display* display_;
  std::vector<OfferedFormat> formats_;
  DataControlDevice<P> bound_;
  typename P::Source* source_ = nullptr;
  bool cancelled_ = false;
};

// The source made and set, and the compositor's answer to a sync after it: whether it
// was cancelled by then.
template <class P>
std::expected<std::unique_ptr<ClipboardSource>, SourceFailure> take_with(
    wl_display* display, wl_registry* registry, Global manager, Global seat,
    std::vector<OfferedFormat> formats) {
  auto source =
      std::make_unique<ProtocolSource<P>>(display, registry, manager, seat, std::move(formats));
  if (wl_display_roundtrip(display) < 0) return std::unexpected(SourceFailure::DisplayGone);
  if (source->cancelled()) return std::unexpected(SourceFailure::TakenFirst);
  return source;
}

}  // namespace

std::expected<std::unique_ptr<ClipboardSource>, SourceFailure> ClipboardSource::take(
    wl_display* display, std::vector<OfferedFormat> formats) {
  const DataControlRegistry registry(display);
  const DataControlGlobals& globals = registry.globals();
  if (!registry.answered()) return std::unexpected(SourceFailure::DisplayGone);
  if (globals.seat && globals.ext) {
    return take_with<ExtDataControl>(display, registry.get(), *globals.ext, *globals.seat,
                                     std::move(formats));
  }
  if (globals.seat && globals.wlr) {
    return take_with<WlrDataControl>(display, registry.get(), *globals.wlr, *globals.seat,
                                     std::move(formats));
  }
  return std::unexpected(SourceFailure::Unsupported);
}

}  // namespace teskpick
