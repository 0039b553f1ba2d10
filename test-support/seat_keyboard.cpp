#include "seat_keyboard.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace testing_support {

struct SeatKeyboardBinder {
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t /*version*/) {
    auto* self = static_cast<SeatKeyboard*>(data);
    const std::string_view kind(interface);
    if (kind == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name) {
      self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
          wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
  }
  static void global_remove(void*, wl_registry*, std::uint32_t) {}
};

namespace {

constexpr wl_registry_listener kRegistryListener{SeatKeyboardBinder::global,
                                                 SeatKeyboardBinder::global_remove};

std::string compile_keymap(const std::string& layout, const std::string& variant) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  const xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (written != nullptr) text = written;
    std::free(written);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return text;
}

// A memory file holding the text and its terminating NUL; -1 on failure.
int keymap_file(const std::string& text) {
  const int fd = memfd_create("seat-keyboard-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::size_t size = text.size() + 1;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, text.c_str() + written, size - written);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

void SeatKeyboard::DisplayDeleter::operator()(wl_display* display) const {
  wl_display_disconnect(display);
}

SeatKeyboard::SeatKeyboard(const std::string& layout, const std::string& variant)
    : display_(wl_display_connect(nullptr)) {
  if (!display_) return;
  wl_registry* registry = wl_display_get_registry(display_.get());
  wl_registry_add_listener(registry, &kRegistryListener, this);
  wl_display_roundtrip(display_.get());
  wl_registry_destroy(registry);
  const std::string keymap = compile_keymap(layout, variant);
  if (manager_ == nullptr || seat_ == nullptr || keymap.empty()) return;
  const int fd = keymap_file(keymap);
  if (fd < 0) return;
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(keymap.size() + 1));
  ::close(fd);
  // A modifier state makes it the seat's keyboard, whose keymap every client gets.
  zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
  ready_ = wl_display_roundtrip(display_.get()) >= 0;
}

bool SeatKeyboard::tap(std::uint32_t key, std::uint32_t modifiers) {
  if (!ready_) return false;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto time = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  if (modifiers != 0) zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(keyboard_, time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard_, time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
  if (modifiers != 0) zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
  return wl_display_roundtrip(display_.get()) >= 0;
}

SeatKeyboard::~SeatKeyboard() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (display_) wl_display_roundtrip(display_.get());
}

}  // namespace testing_support
