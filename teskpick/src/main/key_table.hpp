// What a key press does in the picker. Only the key value counts: Shift, Control or Alt
// held with a key change nothing, but for Ctrl+P, which a plain P leaves to the search,
// and for Shift with Return (or a click), which picks the other way (pick_for).
#pragma once

namespace teskpick {

enum class KeyAction {
  None,            // not the picker's key: the press goes on to the search entry
  Activate,        // Return, keypad Enter: pick the selected entry (pick_for) and close
  Close,           // Escape
  SelectPrevious,  // Up
  SelectNext,      // Down
  DeleteSelected,  // Delete
  TogglePin,       // Ctrl+P: pin the selected entry, or unpin it
};

// `keyval` is a GDK key value. Every action other than None is reported as handled,
// even when it finds nothing to do, so Delete never edits the search text.
KeyAction key_action(unsigned int keyval, bool control = false);

// What picking an entry does: copy it back, or copy it back and paste it into the window
// the panel came from.
enum class Pick { Copy, Paste };

// Return and a click copy, Shift+Return and a Shift+click paste; `paste_option` (--paste)
// swaps the two.
Pick pick_for(bool shift, bool paste_option);

}  // namespace teskpick
