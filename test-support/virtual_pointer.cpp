#include "virtual_pointer.hpp"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace testing_support {

struct RegistryBinder {
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t /*version*/) {
    auto* self = static_cast<VirtualPointer*>(data);
    const std::string_view kind(interface);
    if (kind == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name) {
      self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
  }
  static void global_remove(void*, wl_registry*, std::uint32_t) {}
};

namespace {

constexpr wl_registry_listener kRegistryListener{RegistryBinder::global,
                                                 RegistryBinder::global_remove};

std::uint32_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void VirtualPointer::DisplayDeleter::operator()(wl_display* display) const {
  wl_display_disconnect(display);
}

VirtualPointer::VirtualPointer(int layout_width, int layout_height)
    : width_(layout_width), height_(layout_height), display_(wl_display_connect(nullptr)) {
  if (!display_) return;
  wl_registry* registry = wl_display_get_registry(display_.get());
  wl_registry_add_listener(registry, &kRegistryListener, this);
  wl_display_roundtrip(display_.get());
  wl_registry_destroy(registry);
  if (manager_ == nullptr) return;
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
  if (wl_display_roundtrip(display_.get()) < 0) pointer_ = nullptr;
}

VirtualPointer::~VirtualPointer() {
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (manager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (display_) wl_display_roundtrip(display_.get());
}

void VirtualPointer::move_to(int x, int y) {
  zwlr_virtual_pointer_v1_motion_absolute(
      pointer_, now_ms(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
      static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_));
  zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualPointer::button(bool pressed) {
  zwlr_virtual_pointer_v1_button(
      pointer_, now_ms(), BTN_LEFT,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
}

bool VirtualPointer::flush() { return wl_display_roundtrip(display_.get()) >= 0; }

bool VirtualPointer::click(int x, int y) {
  if (!ready()) return false;
  // Each step reaches the compositor, and the client a moment later, before the next:
  // a toolkit sees the pointer arrive, then the press, then the release, as from a hand.
  move_to(x, y);
  if (!flush()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  button(true);
  if (!flush()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  button(false);
  return flush();
}

}  // namespace testing_support
