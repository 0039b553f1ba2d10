#include "key_table.hpp"

namespace teskpick {
namespace {

// GDK key values, spelled out so the table stays free of the toolkit's headers.
constexpr unsigned int kKeyReturn = 0xff0d;   // GDK_KEY_Return
constexpr unsigned int kKeyKpEnter = 0xff8d;  // GDK_KEY_KP_Enter
constexpr unsigned int kKeyEscape = 0xff1b;   // GDK_KEY_Escape
constexpr unsigned int kKeyUp = 0xff52;       // GDK_KEY_Up
constexpr unsigned int kKeyDown = 0xff54;     // GDK_KEY_Down
constexpr unsigned int kKeyDelete = 0xffff;   // GDK_KEY_Delete
constexpr unsigned int kKeyP = 0x70;          // GDK_KEY_p
constexpr unsigned int kKeyCapitalP = 0x50;   // GDK_KEY_P, with Caps Lock or Shift

}  // namespace

KeyAction key_action(unsigned int keyval, bool control) {
  if (control && (keyval == kKeyP || keyval == kKeyCapitalP)) return KeyAction::TogglePin;
  switch (keyval) {
    case kKeyReturn:
    case kKeyKpEnter:
      return KeyAction::Activate;
    case kKeyEscape:
      return KeyAction::Close;
    case kKeyUp:
      return KeyAction::SelectPrevious;
    case kKeyDown:
      return KeyAction::SelectNext;
    case kKeyDelete:
      return KeyAction::DeleteSelected;
    default:
      return KeyAction::None;
  }
}

Pick pick_for(bool shift, bool paste_option) {
  return shift != paste_option ? Pick::Paste : Pick::Copy;
}

}  // namespace teskpick
