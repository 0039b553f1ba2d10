// A keyboard on the compositor's seat for the whole of a test, as a user's own keyboard
// is: a headless compositor has none, and without one no client gets a keymap or keyboard
// focus. It is a virtual keyboard whose keymap is compiled from layout names with the
// system's xkb-data, made the seat's active keyboard at once. Its connection stays open
// until it goes. It can type too: unlike a keyboard made for each key, as wtype makes one,
// it sends no client a new keymap before the key, nor a missing one (which some clients
// cannot take).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace testing_support {

class SeatKeyboard {
 public:
  // Joins the compositor named by WAYLAND_DISPLAY.
  explicit SeatKeyboard(const std::string& layout = "us", const std::string& variant = "");
  ~SeatKeyboard();
  SeatKeyboard(const SeatKeyboard&) = delete;
  SeatKeyboard& operator=(const SeatKeyboard&) = delete;

  // False when the compositor could not be reached, offers no virtual keyboards, or the
  // layout does not compile.
  bool ready() const { return ready_; }

  // Presses and releases `key` (a Linux input event code) while the modifiers of the xkb
  // mask `modifiers` are held; false when the compositor did not take it.
  bool tap(std::uint32_t key, std::uint32_t modifiers);

 private:
  struct DisplayDeleter {
    void operator()(wl_display* display) const;
  };

  std::unique_ptr<wl_display, DisplayDeleter> display_;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  bool ready_ = false;

  friend struct SeatKeyboardBinder;
};

}  // namespace testing_support
