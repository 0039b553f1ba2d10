// What a key press does in the picker. Only the key value counts: Shift, Control or Alt
// held with a key change nothing.
#pragma once

namespace teskpick {

enum class KeyAction {
  None,            // not the picker's key: the press goes on to the search entry
  Activate,        // Return, keypad Enter: copy the selected entry and close
  Close,           // Escape
  SelectPrevious,  // Up
  SelectNext,      // Down
  DeleteSelected,  // Delete
};

// `keyval` is a GDK key value. Every action other than None is reported as handled,
// even when it finds nothing to do, so Delete never edits the search text.
KeyAction key_action(unsigned int keyval);

}  // namespace teskpick
