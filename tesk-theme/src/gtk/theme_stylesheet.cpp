/*
 * Turns a palette into a complete GTK stylesheet by putting a block of named colours in front of a
 * fixed set of widget rules. The rules refer to colours by name, so another palette changes the
 * block alone. apply_theme loads the result when the theme file gives no text, and install_css
 * compares whole texts, so equal palettes have to yield equal bytes for a reload to be skipped.
 */
#include "theme_stylesheet.hpp"

#include <string_view>
#include <utility>

#include "color.hpp"

namespace tesk {
namespace {

// The same for every palette. The whole program family shares this text, so it is kept
// byte for byte, down to the spacing inside the comment.
constexpr std::string_view kWidgetRules = R"css(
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

}  // namespace

// Walks a fixed table, so the order of the lines does not vary between calls. With the built-in
// palette bg is "#0c0c0c" and gives "@define-color bg #0c0c0c;"; on_color finds that background
// dark, so on-bg becomes "#f5f5f5".
std::string color_definitions(const Palette& palette) {
  // The palette's own colours are borrowed as views and copied when appended below. The widget
  // rules use ten of these names (bg, surface, overlay, accent, red and their on- inks); renaming
  // one here means renaming it there too.
  const std::pair<std::string_view, std::string_view> lines[] = {
      {"bg", palette.bg},
      {"fg", palette.fg},
      {"surface", palette.surface},
      {"overlay", palette.overlay},
      {"accent", palette.accent},
      {"red", palette.red},
      {"green", palette.green},
      {"yellow", palette.yellow},
      {"blue", palette.accent},
      {"pink", palette.pink},
      {"teal", palette.teal},
      {"on-bg", on_color(palette.bg)},
      {"on-surface", on_color(palette.surface)},
      {"on-accent", on_color(palette.accent)},
      {"on-red", on_color(palette.red)},
      {"on-overlay", on_color(palette.overlay)},
  };
  std::string block;
  for (const auto& [name, value] : lines) {
    // The line feed also ends the last definition, so text appended to the block starts on a line
    // of its own.
    block.append("@define-color ").append(name).append(" ").append(value).append(";\n");
  }
  return block;
}

// The block already ends in a line feed, so keeping the literal's first one would leave an empty
// line before the `*` rule. substr(1) drops one character whatever it is: if the literal began
// directly with its first rule, the `*` would be lost.
std::string theme_stylesheet(const Palette& palette) {
  // The raw literal starts with the line feed after its opening delimiter.
  return color_definitions(palette).append(kWidgetRules.substr(1));
}

}  // namespace tesk
