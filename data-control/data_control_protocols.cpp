#include "data_control_protocols.hpp"

namespace teskpick {

DataControlRegistry::DataControlRegistry(wl_display* display)
    : registry_(wl_display_get_registry(display)) {
  wl_registry_add_listener(registry_, &kListener, this);
  answered_ = wl_display_roundtrip(display) >= 0;
}

DataControlRegistry::~DataControlRegistry() { wl_registry_destroy(registry_); }

void DataControlRegistry::on_global(void* data, wl_registry*, std::uint32_t name,
                                    const char* interface, std::uint32_t version) {
  auto& globals = static_cast<DataControlRegistry*>(data)->globals_;
  const std::string_view announced(interface);
  if (announced == ExtDataControl::manager_interface()->name && !globals.ext) {
    globals.ext = Global{name, version};
  }
  if (announced == WlrDataControl::manager_interface()->name && !globals.wlr) {
    globals.wlr = Global{name, version};
  }
  if (announced == wl_seat_interface.name && !globals.seat) globals.seat = Global{name, version};
}

}  // namespace teskpick
