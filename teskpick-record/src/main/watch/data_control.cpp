#include "watch/data_control.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "data_control_protocols.hpp"

namespace teskpick {
namespace {

// Enough for any real copy (applications offer tens); a source offering without end
// costs no more than this.
constexpr std::size_t kMaxOfferedNames = 1000;
// Offers introduced and not yet made a selection. The protocol sends each one's selection
// right after it; any older than these are stale and go.
constexpr std::size_t kMaxIntroduced = 8;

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

template <class P>
class ProtocolControl final : public DataControl {
 public:
  ProtocolControl(wl_display* display, wl_registry* registry, Global manager, Global seat,
                  bool watch_primary, Listener listener)
      : display_(display),
        watch_primary_(watch_primary),
        listener_(std::move(listener)),
        bound_(registry, manager, seat) {
    P::add_device_listener(bound_.device(), &kDeviceListener, this);
  }
  ProtocolControl(const ProtocolControl&) = delete;
  ProtocolControl& operator=(const ProtocolControl&) = delete;
  // The offers go before the device that brought them.
  ~ProtocolControl() override {
    introduced_.clear();
    for (auto& offer : current_) offer.reset();
  }

  bool reports_primary() const override { return bound_.version() >= P::kPrimarySince; }
  bool finished() const override { return bound_.device() == nullptr; }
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

  static void on_finished(void* data, typename P::Device*) { self(data).bound_.finish(); }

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
  bool watch_primary_;
  Listener listener_;
  DataControlDevice<P> bound_;
  std::vector<std::unique_ptr<Offer>> introduced_;  // introduced, not yet a selection
  std::unique_ptr<Offer> current_[2];               // the clipboard's, the primary's
};

}  // namespace

std::expected<std::unique_ptr<DataControl>, DataControlMissing> DataControl::bind(
    wl_display* display, bool watch_primary, Listener listener) {
  // Only what the first answer announced is used: later globals are of no interest.
  const DataControlRegistry registry(display);
  const bool answered = registry.answered();
  const DataControlGlobals& globals = registry.globals();
  std::unique_ptr<DataControl> control;
  if (answered && globals.seat && globals.ext) {
    control = std::make_unique<ProtocolControl<ExtDataControl>>(
        display, registry.get(), *globals.ext, *globals.seat, watch_primary, std::move(listener));
  } else if (answered && globals.seat && globals.wlr) {
    control = std::make_unique<ProtocolControl<WlrDataControl>>(
        display, registry.get(), *globals.wlr, *globals.seat, watch_primary, std::move(listener));
  }
  if (!answered) return std::unexpected(DataControlMissing::DisplayGone);
  if (!globals.ext && !globals.wlr) return std::unexpected(DataControlMissing::NoManager);
  if (!globals.seat) return std::unexpected(DataControlMissing::NoSeat);
  return control;
}

}  // namespace teskpick
