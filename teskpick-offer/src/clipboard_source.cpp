#include "clipboard_source.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ext-data-control-v1-client-protocol.h"
#include "forked_send.hpp"
#include "unique_fd.hpp"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace teskpick {
namespace {

constexpr std::string_view kExtName = "ext_data_control_manager_v1";
constexpr std::string_view kWlrName = "zwlr_data_control_manager_v1";

// The two protocols' objects and requests that a source uses, under one set of names.
struct ExtProtocol {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  static constexpr std::uint32_t kVersion = 1;
  static const wl_interface* manager_interface() { return &ext_data_control_manager_v1_interface; }
  static constexpr auto get_data_device = &ext_data_control_manager_v1_get_data_device;
  static constexpr auto create_data_source = &ext_data_control_manager_v1_create_data_source;
  static constexpr auto destroy_manager = &ext_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = &ext_data_control_device_v1_add_listener;
  static constexpr auto set_selection = &ext_data_control_device_v1_set_selection;
  static constexpr auto destroy_device = &ext_data_control_device_v1_destroy;
  static constexpr auto add_source_listener = &ext_data_control_source_v1_add_listener;
  static constexpr auto offer = &ext_data_control_source_v1_offer;
  static constexpr auto destroy_source = &ext_data_control_source_v1_destroy;
  static constexpr auto destroy_offer = &ext_data_control_offer_v1_destroy;
};

struct WlrProtocol {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  static constexpr std::uint32_t kVersion = 2;
  static const wl_interface* manager_interface() { return &zwlr_data_control_manager_v1_interface; }
  static constexpr auto get_data_device = &zwlr_data_control_manager_v1_get_data_device;
  static constexpr auto create_data_source = &zwlr_data_control_manager_v1_create_data_source;
  static constexpr auto destroy_manager = &zwlr_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = &zwlr_data_control_device_v1_add_listener;
  static constexpr auto set_selection = &zwlr_data_control_device_v1_set_selection;
  static constexpr auto destroy_device = &zwlr_data_control_device_v1_destroy;
  static constexpr auto add_source_listener = &zwlr_data_control_source_v1_add_listener;
  static constexpr auto offer = &zwlr_data_control_source_v1_offer;
  static constexpr auto destroy_source = &zwlr_data_control_source_v1_destroy;
  static constexpr auto destroy_offer = &zwlr_data_control_offer_v1_destroy;
};

struct Global {
  std::uint32_t name = 0;
  std::uint32_t version = 0;
};

// What the registry announced that the source can use.
struct Globals {
  std::optional<Global> ext;
  std::optional<Global> wlr;
  std::optional<Global> seat;
};

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  const std::string_view announced(interface);
  if (announced == kExtName && !globals.ext) globals.ext = Global{name, version};
  if (announced == kWlrName && !globals.wlr) globals.wlr = Global{name, version};
  if (announced == wl_seat_interface.name && !globals.seat) globals.seat = Global{name, version};
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

template <class P>
class ProtocolSource final : public ClipboardSource {
 public:
  ProtocolSource(wl_display* display, wl_registry* registry, Global manager, Global seat,
                 std::vector<OfferedFormat> formats)
      : display_(display), formats_(std::move(formats)) {
    manager_ = static_cast<typename P::Manager*>(wl_registry_bind(
        registry, manager.name, P::manager_interface(), std::min(manager.version, P::kVersion)));
    // Version 1: the seat's own events are of no use here.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, seat.name, &wl_seat_interface, 1));
    device_ = P::get_data_device(manager_, seat_);
    P::add_device_listener(device_, &kDeviceListener, this);
    source_ = P::create_data_source(manager_);
    P::add_source_listener(source_, &kSourceListener, this);
    for (const OfferedFormat& format : formats_) P::offer(source_, format.name.c_str());
    P::set_selection(device_, source_);
  }
  ProtocolSource(const ProtocolSource&) = delete;
  ProtocolSource& operator=(const ProtocolSource&) = delete;
  ~ProtocolSource() override {
    P::destroy_source(source_);
    if (device_ != nullptr) P::destroy_device(device_);
    P::destroy_manager(manager_);
    wl_seat_destroy(seat_);
  }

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

  static void on_finished(void* data, typename P::Device* device) {
    P::destroy_device(device);
    self(data).device_ = nullptr;
  }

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
  typename P::Manager* manager_ = nullptr;
  wl_seat* seat_ = nullptr;
  typename P::Device* device_ = nullptr;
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
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  const bool answered = wl_display_roundtrip(display) >= 0;
  // Only what the first answer announced is used: the registry's later events would
  // otherwise come to `globals` after it has gone.
  std::expected<std::unique_ptr<ClipboardSource>, SourceFailure> taken =
      std::unexpected(SourceFailure::Unsupported);
  if (!answered) {
    taken = std::unexpected(SourceFailure::DisplayGone);
  } else if (globals.seat && globals.ext) {
    taken =
        take_with<ExtProtocol>(display, registry, *globals.ext, *globals.seat, std::move(formats));
  } else if (globals.seat && globals.wlr) {
    taken =
        take_with<WlrProtocol>(display, registry, *globals.wlr, *globals.seat, std::move(formats));
  }
  wl_registry_destroy(registry);
  return taken;
}

}  // namespace teskpick
