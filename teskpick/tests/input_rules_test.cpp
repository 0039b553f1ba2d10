#include <gtest/gtest.h>

#include <utility>

#include "key_table.hpp"
#include "outside_click.hpp"

namespace teskpick {
namespace {

TEST(KeyTable, PickerKeysAndWhatPassesThrough) {
  const struct {
    unsigned int keyval;
    KeyAction want;
  } cases[] = {
      {0xff0d, KeyAction::Activate},        // Return
      {0xff8d, KeyAction::Activate},        // keypad Enter
      {0xff1b, KeyAction::Close},           // Escape
      {0xff52, KeyAction::SelectPrevious},  // Up
      {0xff54, KeyAction::SelectNext},      // Down
      {0xffff, KeyAction::DeleteSelected},  // Delete
      {0xff08, KeyAction::None},            // BackSpace edits the search text
      {0xff97, KeyAction::None},            // keypad Up
      {0xff99, KeyAction::None},            // keypad Down
      {0xff9f, KeyAction::None},            // keypad Delete
      {0xff09, KeyAction::None},            // Tab
      {'a', KeyAction::None},
      {'D', KeyAction::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_action(c.keyval), c.want) << std::hex << c.keyval;
    // Control changes nothing of these keys.
    EXPECT_EQ(key_action(c.keyval, true), c.want) << "Ctrl+" << std::hex << c.keyval;
  }
}

// Ctrl+P pins; a plain P is typed into the search.
TEST(KeyTable, ControlPTogglesThePin) {
  EXPECT_EQ(key_action('p', true), KeyAction::TogglePin);
  EXPECT_EQ(key_action('P', true), KeyAction::TogglePin);
  EXPECT_EQ(key_action('p'), KeyAction::None);
  EXPECT_EQ(key_action('P'), KeyAction::None);
  EXPECT_EQ(key_action('o', true), KeyAction::None);
}

// Shift picks the other way; --paste swaps which way is the plain one.
TEST(KeyTable, ShiftAndThePasteOptionChooseCopyOrPaste) {
  const struct {
    bool shift;
    bool paste_option;
    Pick want;
  } cases[] = {
      {false, false, Pick::Copy},
      {true, false, Pick::Paste},
      {false, true, Pick::Paste},
      {true, true, Pick::Copy},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_for(c.shift, c.paste_option), c.want) << c.shift << c.paste_option;
  }
  // Shift+Return is still Return.
  EXPECT_EQ(key_action(0xff0d), KeyAction::Activate);
}

TEST(OutsideClick, EdgesCountAsInside) {
  const PanelBounds panel{.x = 10, .y = 20, .width = 100, .height = 50};
  const std::pair<double, double> inside[] = {
      {60, 45}, {10, 20}, {110, 70}, {10, 70}, {110, 20}, {109.5, 69.5},
  };
  const std::pair<double, double> outside[] = {
      {9, 45}, {111, 45}, {60, 19}, {60, 71}, {110.25, 45}, {9.75, 20}, {-5, 45},
  };
  for (const auto& [x, y] : inside) EXPECT_FALSE(press_is_outside(panel, x, y)) << x << "," << y;
  for (const auto& [x, y] : outside) EXPECT_TRUE(press_is_outside(panel, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace teskpick
