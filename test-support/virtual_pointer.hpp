// A pointer device for tests: a virtual pointer on the compositor's seat, so a program
// under test gets real pointer events (enter, motion, button) at chosen output pixels.
// Create it before starting the program: clients learn of the seat's pointer only when
// the device exists, and events sent before they bind it are lost to them.
#pragma once

#include <memory>

struct wl_display;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace testing_support {

class VirtualPointer {
 public:
  // Joins the compositor named by WAYLAND_DISPLAY; the layout is the output's size.
  explicit VirtualPointer(int layout_width = 1920, int layout_height = 1080);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // False when the compositor could not be reached or offers no virtual pointers.
  bool ready() const { return pointer_ != nullptr; }
  // Moves to (x, y) and presses and releases the primary button there.
  bool click(int x, int y);

 private:
  struct DisplayDeleter {
    void operator()(wl_display* display) const;
  };

  void move_to(int x, int y);
  void button(bool pressed);
  bool flush();

  int width_;
  int height_;
  std::unique_ptr<wl_display, DisplayDeleter> display_;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;

  friend struct RegistryBinder;
};

}  // namespace testing_support
