// Which key of a keymap types the paste chord. The virtual keyboard sends key codes, so
// the picker looks the letter up in the user's own keymap: the key that gives `v` in a
// Dvorak layout is not the one that gives it in a QWERTY one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

// The key and modifier state that give `v` with Control (and Shift) held.
struct PasteKey {
  std::uint32_t keycode = 0;  // as wl_keyboard counts them: the XKB keycode less 8
  std::uint32_t group = 0;    // the layout that holds `v`
  std::uint32_t control_mask = 0;
  std::uint32_t shift_mask = 0;
  bool operator==(const PasteKey&) const = default;
};

// A keymap (XKB v1 text) for the virtual keyboard, and its paste key.
struct PasteKeymap {
  std::string text;
  PasteKey key;
  bool own = false;  // the picker's minimal keymap instead of the seat's
  bool operator==(const PasteKeymap&) const = default;
};

enum class PasteKeymapError {
  NoContext,          // xkbcommon could not be set up
  OwnKeymapUnusable,  // the minimal keymap did not compile to a `v` key
};

// The key that gives the keysym `v` at the first shift level, and the Control and Shift
// masks; `preferred_group` (the layout the user has active) is searched first, then the
// others in order, each from the lowest keycode. None when no key gives `v` or the text
// is not a keymap.
std::optional<PasteKey> find_paste_key(std::string_view keymap_text,
                                       std::uint32_t preferred_group = 0);

// A keymap of the picker's own with Control, Shift and `v` on the keys of a US layout.
std::string_view minimal_paste_keymap();

// The seat's keymap when it has `v`, else the minimal one.
std::expected<PasteKeymap, PasteKeymapError> paste_keymap_for(std::string_view seat_keymap,
                                                              std::uint32_t active_group);

}  // namespace teskpick
