#include "watch/data_control.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace teskpick {
namespace {

// Enough for any real copy (applications offer tens); a source offering without end
// costs no more than this.
constexpr std::size_t kMaxOfferedNames = 1000;
// Offers introduced and not yet made a selection. The protocol sends each one's selection
// right after it; any older than these are stale and go.
constexpr std::size_t kMaxIntroduced = 8;

constexpr std::string_view kExtName = "ext_data_control_manager_v1";
constexpr std::string_view kWlrName = "zwlr_data_control_manager_v1";

// The two protocols' objects and requests, under one set of names.
struct ExtProtocol {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using OfferListener = ext_data_control_offer_v1_listener;
  static constexpr std::string_view kName = "ext-data-control-v1";
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kPrimarySince = 1;
  static const wl_interface* manager_interface() { return &ext_data_control_manager_v1_interface; }
  static constexpr auto get_data_device = &ext_data_control_manager_v1_get_data_device;
  static constexpr auto destroy_manager = &ext_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = &ext_data_control_device_v1_add_listener;
  static constexpr auto destroy_device = &ext_data_control_device_v1_destroy;
  static constexpr auto add_offer_listener = &ext_data_control_offer_v1_add_listener;
  static constexpr auto receive = &ext_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = &ext_data_control_offer_v1_destroy;
};

struct WlrProtocol {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using OfferListener = zwlr_data_control_offer_v1_listener;
  static constexpr std::string_view kName = "wlr-data-control-unstable-v1";
  // Version 2 brought the primary selection.
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint32_t kPrimarySince = 2;
  static const wl_interface* manager_interface() { return &zwlr_data_control_manager_v1_interface; }
  static constexpr auto get_data_device = &zwlr_data_control_manager_v1_get_data_device;
  static constexpr auto destroy_manager = &zwlr_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = &zwlr_data_control_device_v1_add_listener;
  static constexpr auto destroy_device = &zwlr_data_control_device_v1_destroy;
  static constexpr auto add_offer_listener = &zwlr_data_control_offer_v1_add_listener;
  static constexpr auto receive = &zwlr_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = &zwlr_data_control_offer_v1_destroy;
};

// Sends what is queued for the compositor, waiting for room in the socket until
// `deadline`: a receive request that never leaves would wait for the source in vain.
bool flush_display(wl_display* display, Deadline deadline) {
  for (;;) {
    if (wl_display_flush(display) >= 0) return true;
    if (errno != EAGAIN) return false;
    pollfd room{.fd = wl_display_get_fd(display), .events = POLLOUT, .revents = 0};
    const int timeout = poll_timeout(deadline);
    if (timeout == 0) return false;
    if (::poll(&room, 1, timeout) < 0 && errno != EINTR) return false;
  }
}

// A name worth keeping: one line of printable text, as MIME types are. Others could not
// be stored one per line, nor asked for again.
bool keepable_name(std::string_view name) {
  return !name.empty() && std::ranges::none_of(name, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

template <class P>
class ProtocolOffer final : public OfferedCopy {
 public:
  ProtocolOffer(wl_display* display, typename P::Offer* offer) : display_(display), offer_(offer) {
    P::add_offer_listener(offer_, &kListener, this);
  }
  ProtocolOffer(const ProtocolOffer&) = delete;
  ProtocolOffer& operator=(const ProtocolOffer&) = delete;
  ~ProtocolOffer() override { P::destroy_offer(offer_); }

  typename P::Offer* proxy() const { return offer_; }

  const std::vector<std::string>& mime_types() const override { return names_; }

  OfferedBytes read(const std::string& mime_type, std::size_t max_bytes,
                    Deadline deadline) override {
    return read_offered(
        [&](int write_end) {
          P::receive(offer_, mime_type.c_str(), write_end);
          return flush_display(display_, deadline);
        },
        max_bytes, deadline);
  }

 private:
  static void on_offer(void* data, typename P::Offer*, const char* mime_type) {
    auto& names = static_cast<ProtocolOffer*>(data)->names_;
    const std::string_view name(mime_type);
    if (names.size() >= kMaxOfferedNames || !keepable_name(name)) return;
    if (std::ranges::find(names, name) == names.end()) names.emplace_back(name);
  }

  static constexpr typename P::OfferListener kListener{on_offer};

  wl_display* display_;
  typename P::Offer* offer_;
  std::vector<std::string> names_;
};

struct Global {
  std::uint32_t name = 0;
  std::uint32_t version = 0;
};

// What the registry announced that the watcher can use.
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
class ProtocolControl final : public DataControl {
 public:
  ProtocolControl(wl_display* display, wl_registry* registry, Global manager, Global seat,
                  bool watch_primary, Listener listener)
      : display_(display),
        version_(std::min(manager.version, P::kVersion)),
        watch_primary_(watch_primary),
        listener_(std::move(listener)) {
    manager_ = static_cast<typename P::Manager*>(
        wl_registry_bind(registry, manager.name, P::manager_interface(), version_));
    // Version 1: the seat's own events are of no use here.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, seat.name, &wl_seat_interface, 1));
    device_ = P::get_data_device(manager_, seat_);
    P::add_device_listener(device_, &kDeviceListener, this);
  }
  ProtocolControl(const ProtocolControl&) = delete;
  ProtocolControl& operator=(const ProtocolControl&) = delete;
  ~ProtocolControl() override {
    introduced_.clear();
    for (auto& offer : current_) offer.reset();
    if (device_ != nullptr) P::destroy_device(device_);
    P::destroy_manager(manager_);
    wl_seat_destroy(seat_);
  }

  bool reports_primary() const override { return version_ >= P::kPrimarySince; }
  bool finished() const override { return device_ == nullptr; }
  std::string_view protocol() const override { return P::kName; }

 private:
  using Offer = ProtocolOffer<P>;

  static ProtocolControl& self(void* data) { return *static_cast<ProtocolControl*>(data); }

  // The offer's names follow in its own events, before the selection that uses it.
  static void on_data_offer(void* data, typename P::Device*, typename P::Offer* offer) {
    auto& introduced = self(data).introduced_;
    if (introduced.size() >= kMaxIntroduced) introduced.erase(introduced.begin());
    introduced.push_back(std::make_unique<Offer>(self(data).display_, offer));
  }

  static void on_selection(void* data, typename P::Device*, typename P::Offer* offer) {
    self(data).selected(WatchedSelection::Clipboard, offer);
  }

  static void on_primary_selection(void* data, typename P::Device*, typename P::Offer* offer) {
    self(data).selected(WatchedSelection::Primary, offer);
  }

  static void on_finished(void* data, typename P::Device* device) {
    auto& control = self(data);
    P::destroy_device(device);
    control.device_ = nullptr;
  }

  // The previous offer of this selection is no use any more, and goes first, as the
  // protocol asks.
  void selected(WatchedSelection selection, typename P::Offer* proxy) {
    auto& current = current_[selection == WatchedSelection::Clipboard ? 0 : 1];
    current.reset();
    std::unique_ptr<Offer> offer = take_introduced(proxy);
    if (selection == WatchedSelection::Primary && !watch_primary_) return;
    if (proxy != nullptr && !offer) return;  // never introduced: nothing to read it by
    current = std::move(offer);
    listener_(selection, current.get());
  }

  std::unique_ptr<Offer> take_introduced(typename P::Offer* proxy) {
    if (proxy == nullptr) return nullptr;
    const auto found = std::ranges::find_if(
        introduced_, [&](const std::unique_ptr<Offer>& offer) { return offer->proxy() == proxy; });
    if (found == introduced_.end()) return nullptr;
    std::unique_ptr<Offer> offer = std::move(*found);
    introduced_.erase(found);
    return offer;
  }

  static constexpr typename P::DeviceListener kDeviceListener{on_data_offer, on_selection,
                                                              on_finished, on_primary_selection};

  wl_display* display_;
  std::uint32_t version_;
  bool watch_primary_;
  Listener listener_;
  typename P::Manager* manager_ = nullptr;
  wl_seat* seat_ = nullptr;
  typename P::Device* device_ = nullptr;
  std::vector<std::unique_ptr<Offer>> introduced_;  // introduced, not yet a selection
  std::unique_ptr<Offer> current_[2];               // the clipboard's, the primary's
};

}  // namespace

std::expected<std::unique_ptr<DataControl>, DataControlMissing> DataControl::bind(
    wl_display* display, bool watch_primary, Listener listener) {
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  const bool answered = wl_display_roundtrip(display) >= 0;
  // Only what the first answer announced is used: later globals are of no interest, and
  // the registry's events would otherwise come to `globals` after it has gone.
  std::unique_ptr<DataControl> control;
  if (answered && globals.seat && globals.ext) {
    control = std::make_unique<ProtocolControl<ExtProtocol>>(
        display, registry, *globals.ext, *globals.seat, watch_primary, std::move(listener));
  } else if (answered && globals.seat && globals.wlr) {
    control = std::make_unique<ProtocolControl<WlrProtocol>>(
        display, registry, *globals.wlr, *globals.seat, watch_primary, std::move(listener));
  }
  wl_registry_destroy(registry);
  if (!answered) return std::unexpected(DataControlMissing::DisplayGone);
  if (!globals.ext && !globals.wlr) return std::unexpected(DataControlMissing::NoManager);
  if (!globals.seat) return std::unexpected(DataControlMissing::NoSeat);
  return control;
}

}  // namespace teskpick
