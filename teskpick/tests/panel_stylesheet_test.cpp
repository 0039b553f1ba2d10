/*
 * Checks the CSS text made from a palette, first with the default colors against the complete
 * expected sheet, then with changed colors against chosen fragments. The last test goes through
 * current_panel_stylesheet, which finds its colors in a file under XDG_CACHE_HOME, and calls it
 * before and after that file exists.
 */
#include "panel_stylesheet.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// One rule per line here for reading; the stylesheet itself has no line breaks.
constexpr const char* kBuiltInRules[] = {
    "window { background-color: transparent; }",
    ".clip-panel {background-color: rgba(12, 12, 12, 0.8);color: #f5f5f5;border-radius: 8px;"
    "box-shadow: 0 8px 32px rgba(0,0,0,0.6);}",
    ".clip-row {background-color: transparent;border-radius: 6px;padding: 8px 12px;"
    "color: #f5f5f5;}",
    ".clip-row:hover {background-color: rgba(26, 26, 26, 0.85);color: #f5f5f5;}",
    ".clip-row:selected {background-color: rgba(26, 26, 26, 0.85);color: #f5f5f5;}",
    ".clip-text-preview {font-size: 14px;}",
    ".clip-meta {font-size: 12px;opacity: 0.6;}",
    ".clip-thumbnail {min-width: 48px;min-height: 48px;max-width: 48px;max-height: 48px;}",
    ".chips-row {padding: 4px 8px;}",
    ".chip {background-color: #d8d8d8;color: #11111b;border: none;background-image: none;"
    "box-shadow: none;outline: none;border-radius: 999px;padding: 4px 12px;font-size: 12px;}",
    ".chip:hover {background-color: #d8d8d8;background-image: none;box-shadow: none;}",
    ".chip.active {background-color: #eab672;color: #11111b;background-image: none;"
    "box-shadow: none;}",
    ".chip.active:hover {background-color: #eab672;background-image: none;box-shadow: none;}",
    "searchentry {background-color: #1a1a1a;color: #f5f5f5;caret-color: #eab672;border: none;"
    "outline: none;box-shadow: none;padding: 12px 16px;border-radius: 8px 8px 0 0;}",
    "listbox {background-color: transparent;padding: 4px;}",
    "row { padding: 0; }",
    "row:selected { background-color: transparent; }",
    "row:hover { background-color: transparent; }",
};

// Taking the array by reference keeps its length, which the range-for needs; by value it would
// decay to a pointer. Nothing is put between rules, so the result matches only a sheet without
// separators.
std::string joined(const auto& rules) {
  std::string text;
  for (const char* rule : rules) text += rule;
  return text;
}

TEST(PanelStylesheet, BuiltInPalette) {
  const std::string text = panel_stylesheet(tesk::default_palette());
  EXPECT_EQ(text, joined(kBuiltInRules));
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Some slots are copied as written and others are split into channels for rgba(), so the odd
// values here show which is which: "slategray" arrives unchanged in .chip, while "#fff" in bg
// comes out as 255, 0, 0.
TEST(PanelStylesheet, VerbatimSlotsAndInksFollowThePalette) {
  tesk::Palette palette = tesk::default_palette();
  palette.accent = "#1e3a8a";     // dark: light ink
  palette.overlay = "slategray";  // unreadable channels: light ink
  palette.surface = "#ffffff";
  palette.bg = "#fff";
  const std::string text = panel_stylesheet(palette);
  // Each fragment starts at its selector, so a color that lands in another rule does not satisfy
  // the search.
  for (const char* part : {
           ".clip-panel {background-color: rgba(255, 0, 0, 0.8);color: #11111b;",
           ".clip-row:selected {background-color: rgba(255, 255, 255, 0.85);color: #11111b;}",
           ".chip {background-color: slategray;color: #f5f5f5;",
           ".chip.active {background-color: #1e3a8a;color: #f5f5f5;",
           "searchentry {background-color: #ffffff;color: #11111b;caret-color: #1e3a8a;",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// The cache folder starts empty, so the first call has no scheme to load and must give the
// built-in sheet. The second call, in the same process, must see the new file, which a result kept
// from the first call would fail.
TEST(PanelStylesheet, GeneratorLoadsTheSchemeOnEveryCall) {
  const TempDir cache;
  ScopedEnv env;
  env.set("XDG_CACHE_HOME", cache.str());
  EXPECT_EQ(current_panel_stylesheet(), joined(kBuiltInRules));

  std::filesystem::create_directories(cache / "wal");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the next call reads it. Only color4 is given, and it becomes the accent.
  std::ofstream(cache / "wal/colors.json") << R"({"colors": {"color4": "#3b82f6"}})";
  const std::string text = current_panel_stylesheet();
  EXPECT_NE(text.find(".chip.active {background-color: #3b82f6;color: #11111b;"), std::string::npos)
      << text;
  EXPECT_NE(text.find("caret-color: #3b82f6;"), std::string::npos) << text;
}

}  // namespace
}  // namespace teskpick
