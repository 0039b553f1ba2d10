// The clipboard's data-control protocols as their clients here use them: the standard
// ext-data-control-v1 and wlroots' zwlr-data-control-unstable-v1, which it grew out of
// and which matches it message for message. Each protocol's objects and requests stand
// under one set of names, so that one template serves both; the registry's globals and
// the seat's data device are found and made the same way for the recorder's watcher and
// for the offer program's source.
#pragma once

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace teskpick {

struct ExtDataControl {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  using OfferListener = ext_data_control_offer_v1_listener;
  static constexpr std::string_view kName = "ext-data-control-v1";
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kPrimarySince = 1;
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
  static constexpr auto add_offer_listener = &ext_data_control_offer_v1_add_listener;
  static constexpr auto receive = &ext_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = &ext_data_control_offer_v1_destroy;
};

struct WlrDataControl {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  using OfferListener = zwlr_data_control_offer_v1_listener;
  static constexpr std::string_view kName = "wlr-data-control-unstable-v1";
  // Version 2 brought the primary selection.
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint32_t kPrimarySince = 2;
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
  static constexpr auto add_offer_listener = &zwlr_data_control_offer_v1_add_listener;
  static constexpr auto receive = &zwlr_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = &zwlr_data_control_offer_v1_destroy;
};

struct Global {
  std::uint32_t name = 0;
  std::uint32_t version = 0;
};

// What the registry announced that a data-control client can use: the first of each.
struct DataControlGlobals {
  std::optional<Global> ext;
  std::optional<Global> wlr;
  std::optional<Global> seat;
};

// The display's registry, asked for its globals once, with the compositor's answer
// awaited. Its events come to this object until it goes, so it is neither copied nor
// moved; the globals are bound while it lives.
class DataControlRegistry {
 public:
  explicit DataControlRegistry(wl_display* display);
  DataControlRegistry(const DataControlRegistry&) = delete;
  DataControlRegistry& operator=(const DataControlRegistry&) = delete;
  ~DataControlRegistry();

  // Whether the compositor answered: not when the display failed first.
  bool answered() const { return answered_; }
  const DataControlGlobals& globals() const { return globals_; }
  wl_registry* get() const { return registry_; }

 private:
  static void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                        std::uint32_t version);
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

  static constexpr wl_registry_listener kListener{on_global, on_global_remove};

  DataControlGlobals globals_;
  wl_registry* registry_;
  bool answered_ = false;
};

// The manager bound at the highest version both sides know, the seat, and the seat's data
// device, destroyed in the opposite order; the device is gone already once the compositor
// has finished it.
template <class P>
class DataControlDevice {
 public:
  DataControlDevice(wl_registry* registry, Global manager, Global seat)
      : version_(std::min(manager.version, P::kVersion)),
        manager_(static_cast<typename P::Manager*>(
            wl_registry_bind(registry, manager.name, P::manager_interface(), version_))),
        // Version 1: the seat's own events are of no use here.
        seat_(static_cast<wl_seat*>(wl_registry_bind(registry, seat.name, &wl_seat_interface, 1))),
        device_(P::get_data_device(manager_, seat_)) {}
  DataControlDevice(const DataControlDevice&) = delete;
  DataControlDevice& operator=(const DataControlDevice&) = delete;
  ~DataControlDevice() {
    if (device_ != nullptr) P::destroy_device(device_);
    P::destroy_manager(manager_);
    wl_seat_destroy(seat_);
  }

  std::uint32_t version() const { return version_; }
  typename P::Manager* manager() const { return manager_; }
  // None once finished.
  typename P::Device* device() const { return device_; }

  // For the device's finished event: the compositor ended it (its seat went).
  void finish() {
    P::destroy_device(device_);
    device_ = nullptr;
  }

 private:
  std::uint32_t version_;
  typename P::Manager* manager_;
  wl_seat* seat_;
  typename P::Device* device_;
};

}  // namespace teskpick
