// Picking an entry: the panel closes at the key press, the entry goes back on the
// clipboard, and for a paste the chord then goes to the window that had the keyboard when
// the panel opened, and only to it: through Hyprland's own dispatcher under Hyprland,
// through a virtual keyboard elsewhere. Every way a paste can fail says so in one line;
// none changes the exit status.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip_entry.hpp"
#include "hyprland_paste.hpp"
#include "key_table.hpp"
#include "overlay_window.hpp"
#include "paste_chord_choice.hpp"
#include "paste_keyboard.hpp"

namespace teskpick {

// The user's choices for the whole run.
struct PasteOptions {
  bool paste = false;                   // --paste
  std::vector<PasteKeysOverride> keys;  // --paste-keys
};

// What the handlers of one panel share with whoever opens it.
struct PickState {
  PasteOptions options;
  // For this opening: --paste, or a resident's request that asked for it.
  bool paste_by_default = false;
  // Of this opening: whether Hyprland named the active window (none counts), and the
  // window it named.
  bool hyprland_answered = false;
  std::optional<HyprlandTarget> hyprland_target;
  std::unique_ptr<KeyboardPaster> keyboard;
  // One pick per showing: a second Return before the panel is gone does nothing.
  bool picking = false;
  // Counts the showings, so that a paste still under way knows the panel was shown again.
  std::uint64_t showing = 0;
};
using SharedPickState = std::shared_ptr<PickState>;

// At each opening, before the panel is shown: what is known of the window it came from.
// `active_window_reply` is Hyprland's "j/activewindow" reply, none outside Hyprland or
// when it did not answer.
void note_paste_origin(PickState& state, GdkDisplay* display, bool paste_by_default,
                       const std::optional<nlohmann::json>& active_window_reply);

// Closes the panel with `close` at once, then copies `entry` back: through the offer
// program for a paste, and for Return on an entry with formats beyond its text or image;
// through wl-copy otherwise, and wherever the compositor offers no data control. For
// Pick::Paste, once the offer is the clipboard and the keyboard has left the panel, the
// chord follows, unless the window has changed. A picker of its own run ends only after
// that.
void pick_entry(GtkWindow* window, const ClipEntry& entry, Pick pick, const SharedPickState& state,
                const SharedCloseAction& close);

}  // namespace teskpick
