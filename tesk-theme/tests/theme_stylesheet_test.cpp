/*
 * Pins the generated stylesheet as exact text. color_definitions turns a Palette into a block of
 * named colours, and theme_stylesheet puts that block in front of a fixed set of rules which use
 * the names. The tests compare both in full for the built-in palette, then change single palette
 * fields and look for the lines that should follow from them.
 */
#include "theme_stylesheet.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tesk {
namespace {

// The on- colours are the text inks for their backgrounds: dark #0c0c0c gets the light #f5f5f5,
// light #eab672 gets the dark #11111b. The order of the lines and the final line feed count too,
// as the block is compared whole.
const std::string kBuiltInColorBlock = R"css(@define-color bg #0c0c0c;
@define-color fg #e8e8e8;
@define-color surface #1a1a1a;
@define-color overlay #d8d8d8;
@define-color accent #eab672;
@define-color red #b98749;
@define-color green #cd9450;
@define-color yellow #e3a85c;
@define-color blue #eab672;
@define-color pink #f6c477;
@define-color teal #eabe82;
@define-color on-bg #f5f5f5;
@define-color on-surface #f5f5f5;
@define-color on-accent #11111b;
@define-color on-red #11111b;
@define-color on-overlay #11111b;
)css";

// Colours appear here only as @ references to names the block above defines, so the same text
// serves every palette. It is matched to the byte, spacing and CSS comment included: an edit to
// the generated rules has to be repeated here.
const std::string kWidgetRules = R"css(
* { font-family: 'Varela Round, sans-serif'; font-size: 14px; }
/* Colour is set on containers; labels inherit it, so text on any panel,button, or accent is always the legible ink for that background. Bare`label { color }` is deliberately avoided — as a type selector itwould override a container's colour on its own child labels. */
window { background-color: @bg; color: @on-bg; }
.dim-label, .dim { opacity: 0.6; font-size: 12px; }
.title { font-size: 1.4em; font-weight: bold; }
.heading { font-weight: bold; opacity: 0.85; }
.subtitle { opacity: 0.7; font-size: 12px; }
button { background-color: @surface; color: @on-surface; border: none;border-radius: 8px; padding: 8px 16px; }
button:hover { background-color: alpha(@on-surface, 0.14); }
button:active { background-color: alpha(@on-surface, 0.20); }
button:disabled { opacity: 0.5; }
button.flat { background-color: transparent; color: @on-bg; }
button.suggested-action { background-color: @accent; color: @on-accent; }
button.suggested-action:hover { background-color: alpha(@accent, 0.85); }
button.destructive-action { background-color: @red; color: @on-red; }
button.destructive-action:hover { background-color: alpha(@red, 0.85); }
entry, spinbutton { background-color: @surface; color: @on-surface;border: 1px solid @overlay; border-radius: 6px;padding: 4px 8px; caret-color: @on-surface; }
entry:focus-within, spinbutton:focus-within { border-color: @accent; outline: none; }
entry image, spinbutton button { color: @on-surface; }
dropdown > button { background-color: @surface; color: @on-surface; border-radius: 6px; }
popover > contents { background-color: @surface; color: @on-surface; border-radius: 8px; }
switch { background-color: @overlay; border-radius: 999px; }
switch:checked { background-color: @accent; }
switch slider { background-color: @on-surface; border-radius: 999px; }
list, listbox { background-color: transparent; }
row { border-radius: 6px; }
row:selected, list row:selected { background-color: @accent; color: @on-accent; }
.sidebar { background-color: @surface; color: @on-surface; }
.sidebar row { padding: 8px 12px; }
.sidebar row:selected { background-color: @accent; color: @on-accent; }
.sidebar .section-header { padding: 12px 12px 4px 12px;font-size: 12px; font-weight: bold; opacity: 0.55; }
.card { background-color: @surface; color: @on-surface; border-radius: 8px; padding: 12px; }
.chip, .pill { background-color: @overlay; color: @on-overlay; border-radius: 999px;padding: 4px 12px; font-size: 12px; }
.chip.active, .pill.active { background-color: @accent; color: @on-accent; }
scrollbar { background-color: transparent; }
scrollbar slider { background-color: alpha(@on-bg, 0.25); border-radius: 999px;min-width: 6px; min-height: 6px; }
scrollbar slider:hover { background-color: alpha(@on-bg, 0.45); }
textview, .mono { font-family: monospace; }
textview text { background-color: @surface; color: @on-surface; }
)css";

TEST(ThemeStylesheet, BuiltInPalette) {
  // Checked apart from the full stylesheet, so that a failure shows whether the colours or the
  // rules differ.
  EXPECT_EQ(color_definitions(default_palette()), kBuiltInColorBlock);
  // The raw literal of the rules starts with a line feed of its own.
  EXPECT_EQ(theme_stylesheet(default_palette()), kBuiltInColorBlock + kWidgetRules.substr(1));
}

// One palette field feeds two names, and the ink on the accent is worked out again from its new
// value.
TEST(ThemeStylesheet, SchemeAccentIsBothAccentAndBlue) {
  Palette palette = default_palette();
  palette.accent = "#1e3a8a";
  const std::string block = color_definitions(palette);
  // Searching from "@define-color " to the line feed keeps on-accent from matching as accent, and
  // a longer value from passing.
  EXPECT_NE(block.find("@define-color accent #1e3a8a;\n"), std::string::npos) << block;
  EXPECT_NE(block.find("@define-color blue #1e3a8a;\n"), std::string::npos) << block;
  EXPECT_NE(block.find("@define-color on-accent #f5f5f5;\n"), std::string::npos) << block;
  // A mid blue gets the dark ink: by WCAG contrast #11111b stands at about 5.1 to 1 against it,
  // #f5f5f5 at about 3.4 to 1.
  palette.accent = "#3b82f6";
  EXPECT_NE(color_definitions(palette).find("@define-color on-accent #11111b;\n"),
            std::string::npos);
}

TEST(ThemeStylesheet, ColorTextsAreNotEscaped) {
  Palette palette = default_palette();
  palette.red = "crimson";
  // Holds a semicolon and braces, so any quoting, trimming or refusal of the text would show in
  // the line searched for below.
  palette.overlay = "#fff; } * { color: red";
  const std::string block = color_definitions(palette);
  EXPECT_NE(block.find("@define-color red crimson;\n"), std::string::npos) << block;
  // A colour given by name gets an ink as well: the light one here, where the built-in red #b98749
  // has #11111b.
  EXPECT_NE(block.find("@define-color on-red #f5f5f5;\n"), std::string::npos) << block;
  EXPECT_NE(block.find("@define-color overlay #fff; } * { color: red;\n"), std::string::npos)
      << block;
  // Only the colour block follows the palette.
  EXPECT_EQ(theme_stylesheet(palette), block + kWidgetRules.substr(1));
}

}  // namespace
}  // namespace tesk
