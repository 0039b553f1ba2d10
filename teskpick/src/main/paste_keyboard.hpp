// Typing the paste chord into the window the panel came from, through a virtual keyboard of
// the picker's own, on the picker's own Wayland connection.
#pragma once

#include <gdk/gdk.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace teskpick {

// Ctrl+V, or Ctrl+Shift+V for terminals.
struct PasteChord {
  bool shift = false;
  bool operator==(const PasteChord&) const = default;
};

enum class KeyboardPasteError {
  Unavailable,   // the compositor offers no virtual keyboard
  StillFocused,  // the picker's surfaces never lost the keyboard in time
  Failed,        // the connection failed, or no usable keymap could be made
};

// Where the window noted at opening stands now.
enum class TargetFocus {
  Same,     // it is still (or again) the activated one
  Closed,   // it has closed
  Other,    // another window is activated, or none is
  Unknown,  // no toplevel list, none was activated at opening, or the compositor did not answer
};

class KeyboardPaster {
 public:
  // Made just before the panel is shown (at each showing of a resident picker): binds the seat,
  // the virtual keyboard manager and the foreign toplevel manager where offered, on an event
  // queue of its own, notes which toplevel is activated, and, when the seat has a keyboard, makes
  // a wl_keyboard of its own that receives the seat's keymap and the enter/leave of the picker's
  // surfaces. None for a display
  // that is not a Wayland one. Costs three round trips at most; never blocks longer.
  static std::unique_ptr<KeyboardPaster> open(GdkDisplay* display);
  ~KeyboardPaster();
  KeyboardPaster(const KeyboardPaster&) = delete;
  KeyboardPaster& operator=(const KeyboardPaster&) = delete;

  // Whether the compositor offers zwp_virtual_keyboard_manager_v1.
  bool can_type() const;
  // Whether it offers zwlr_foreign_toplevel_manager_v1, and the app id of the toplevel that was
  // activated when open() ran (none when nothing was, or the list is not offered).
  bool lists_toplevels() const;
  std::optional<std::string> target_app_id() const;

  // Makes the keymap the chord will be typed with, from the seat's keymap as the paster
  // last heard it: done while the clipboard is being taken, so that the chord need not
  // wait for it. type_chord makes it itself when this was not called.
  void prepare_chord();

  // After a round trip, whether the toplevel activated at opening is the activated one
  // still: the same handle, not merely a window of the same app id.
  TargetFocus target_focus();

  // Waits, at most `timeout`, until no surface of the picker has the keyboard (true at once
  // when none has it).
  bool wait_for_leave(std::chrono::milliseconds timeout);

  // After wait_for_leave: presses and releases the chord with a virtual keyboard whose keymap is
  // a copy of the seat's (the key found by its keysym `v` in the user's own layout and group; a
  // minimal keymap of its own where the seat's has no `v`), releases every modifier, and flushes
  // with a round trip.
  std::expected<void, KeyboardPasteError> type_chord(PasteChord chord);

 private:
  struct State;
  explicit KeyboardPaster(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace teskpick
