/*
 * Checks the way from a colour-scheme file on disk to a finished palette, and the parsing and path
 * helpers on their own. The table cases write a text into a temporary cache directory, call
 * load_palette and compare the result with the built-in palette, some slots replaced. An unusable
 * file must give the built-in palette whole, not a mix. CacheDir redirects XDG_CACHE_HOME, so a
 * test has to create it before loading.
 */
#include "palette.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "wal_colors.hpp"

namespace tesk {

// Readable failure messages; found by argument-dependent lookup, hence outside the
// anonymous namespace.
void PrintTo(const Palette& p, std::ostream* out) {
  *out << "{" << p.bg << " " << p.fg << " " << p.surface << " " << p.red << " " << p.green << " "
       << p.yellow << " " << p.accent << " " << p.pink << " " << p.teal << " " << p.overlay << "}";
}

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

using SlotChange = std::pair<std::string Palette::*, const char*>;

// Slots are named by pointer to member, so a case lists just what differs: {&Palette::accent,
// "#3b82f6"} replaces the accent and leaves the other slots built in.
Palette built_in_with(std::initializer_list<SlotChange> changes) {
  Palette palette = default_palette();
  for (const auto& [slot, value] : changes) palette.*slot = value;
  return palette;
}

// A cache directory of its own for one test, with or without a colour-scheme file.
class CacheDir {
 public:
  // cache_home prefers an absolute XDG_CACHE_HOME to HOME, so this steers load_palette away from
  // the user's own cache.
  CacheDir() { env_.set("XDG_CACHE_HOME", dir_.str()); }

  // Has to stay the same as what wal_colors_path appends to the cache directory.
  std::string file_path() const { return dir_ / "wal/colors.json"; }

  // May be called repeatedly in one test: existing directories are kept and the old content is
  // replaced.
  void write(const std::string& content) const {
    std::filesystem::create_directories(dir_ / "wal");
    // Binary mode writes the bytes unaltered, and the temporary stream closes at the end of the
    // statement, so the next load sees the full content.
    std::ofstream(file_path(), std::ios::binary | std::ios::trunc) << content;
  }

 private:
  // Members are destroyed in reverse order, so env_ goes before the directory its variable names.
  TempDir dir_;
  ScopedEnv env_;
};

// The values are positional, so reordering the fields of Palette would change what is checked; the
// seventh, "#eab672", is the accent.
TEST(Palette, BuiltInValues) {
  const Palette want{"#0c0c0c", "#e8e8e8", "#1a1a1a", "#b98749", "#cd9450",
                     "#e3a85c", "#eab672", "#f6c477", "#eabe82", "#d8d8d8"};
  EXPECT_EQ(default_palette(), want);
}

// `content` is a std::string rather than a C string so that it can hold a NUL byte.
struct FileCase {
  const char* name;
  std::string content;
  Palette want;
};

// Test output shows the case's name instead of a dump of the struct.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class PaletteFile : public testing::TestWithParam<FileCase> {};

TEST_P(PaletteFile, Load) {
  const CacheDir cache;
  cache.write(GetParam().content);
  EXPECT_EQ(load_palette(), GetParam().want);
}

// Only color1 to color6 reach the palette, as red, green, yellow, accent, pink and teal. The
// remaining colours differ from the built-in ones, so a slot wrongly filled from "special" or
// color0 would show.
const std::string kFullWalFile = R"({
  "wallpaper": "/home/u/walls/dunes.jpg",
  "alpha": "100",
  "special": {"background": "#101010", "foreground": "#fafafa", "cursor": "#fafafa"},
  "colors": {
    "color0": "#101010", "color1": "#a1a1a1", "color2": "#a2a2a2", "color3": "#a3a3a3",
    "color4": "#a4a4a4", "color5": "#a5a5a5", "color6": "#a6a6a6", "color7": "#a7a7a7",
    "color8": "#a8a8a8", "color9": "#a9a9a9", "color10": "#aaaaaa", "color11": "#ababab",
    "color12": "#acacac", "color13": "#adadad", "color14": "#aeaeae", "color15": "#afafaf"
  }
}
)";

// Repeats are treated by level: inside the map the last color4 wins, while a second top-level
// "colors" makes parse_wal_colors count 2 and reject the file. Nested "colors" members lie deeper
// than depth 1 and are not counted. One value that is no string discards the good color4 beside
// it. The JSON text of the NUL cases is 33 bytes long, so the explicit lengths 34 and 35 keep the
// NUL and the "x" after it; without them the string would end at the NUL and hold a valid file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteFile,
    testing::Values(
        FileCase{"accent_only", R"({"colors": {"color4": "#3b82f6"}})",
                 built_in_with({{&Palette::accent, "#3b82f6"}})},
        FileCase{"full_wal_file", kFullWalFile,
                 built_in_with({{&Palette::red, "#a1a1a1"},
                                {&Palette::green, "#a2a2a2"},
                                {&Palette::yellow, "#a3a3a3"},
                                {&Palette::accent, "#a4a4a4"},
                                {&Palette::pink, "#a5a5a5"},
                                {&Palette::teal, "#a6a6a6"}})},
        FileCase{"texts_copied_unchecked",
                 R"({"colors": {"color1": "cornflowerblue", "color2": " #FFF; }",
                    "color3": "", "color5": "\u00e9\ud83d\ude00"}})",
                 built_in_with({{&Palette::red, "cornflowerblue"},
                                {&Palette::green, " #FFF; }"},
                                {&Palette::yellow, ""},
                                {&Palette::pink, "\xc3\xa9\xf0\x9f\x98\x80"}})},
        FileCase{"names_are_exact", R"({"colors": {"Color4": "#111111", "color4 ": "#222222"}})",
                 default_palette()},
        FileCase{"later_name_wins",
                 R"({"colors": {"color4": "#111111", "color1": "#333333", "color4": "#222222"}})",
                 built_in_with({{&Palette::red, "#333333"}, {&Palette::accent, "#222222"}})},
        FileCase{"other_members_of_any_type",
                 R"({"a": 1, "b": null, "c": [1, {"colors": 2}], "d": {"colors": 3},
                    "colors": {"color4": "#444444"}, "e": true})",
                 built_in_with({{&Palette::accent, "#444444"}})},
        FileCase{"one_element_array", R"([{"color4": "#555555"}])",
                 built_in_with({{&Palette::accent, "#555555"}})},
        FileCase{"trailing_whitespace", "{\"colors\": {\"color4\": \"#666666\"}}\n \t\r\n",
                 built_in_with({{&Palette::accent, "#666666"}})},
        FileCase{"empty_colors", R"({"colors": {}})", default_palette()},
        // Unusable files.
        FileCase{"number_value", R"({"colors": {"color4": "#777777", "color2": 2}})",
                 default_palette()},
        FileCase{"null_value", R"({"colors": {"color4": "#777777", "color2": null}})",
                 default_palette()},
        FileCase{"unused_name_not_a_string",
                 R"({"colors": {"color4": "#777777", "color9": ["#000000"]}})", default_palette()},
        FileCase{"colors_twice",
                 R"({"colors": {"color4": "#777777"}, "colors": {"color4": "#888888"}})",
                 default_palette()},
        FileCase{"colors_twice_apart", R"({"colors": {}, "x": 1, "colors": {"color4": "#777777"}})",
                 default_palette()},
        FileCase{"missing_colors", R"({"special": {"color4": "#777777"}})", default_palette()},
        FileCase{"colors_not_an_object", R"({"colors": ["#777777"]})", default_palette()},
        FileCase{"colors_null", R"({"colors": null})", default_palette()},
        FileCase{"array_of_two", R"([{"color4": "#777777"}, {}])", default_palette()},
        FileCase{"empty_array", "[]", default_palette()},
        FileCase{"array_of_wrapped_map", R"([{"colors": {"color4": "#777777"}}])",
                 default_palette()},
        FileCase{"top_level_string", R"("colors")", default_palette()},
        FileCase{"trailing_text", R"({"colors": {"color4": "#777777"}} x)", default_palette()},
        FileCase{"two_values", R"({"colors": {}} {"colors": {"color4": "#777777"}})",
                 default_palette()},
        FileCase{"truncated", R"({"colors": {"color4": "#777777")", default_palette()},
        FileCase{"empty_file", "", default_palette()},
        FileCase{"invalid_utf8_in_ignored_member",
                 "{\"wallpaper\": \"\xff\", \"colors\": {\"color4\": \"#777777\"}}",
                 default_palette()},
        // The JSON parser would take a NUL byte for the end of the text.
        FileCase{"nul_then_text", std::string("{\"colors\": {\"color4\": \"#777777\"}}\0x", 35),
                 default_palette()},
        FileCase{"nul_at_end", std::string("{\"colors\": {\"color4\": \"#777777\"}}\0", 34),
                 default_palette()},
        FileCase{"byte_order_mark", "\xef\xbb\xbf{\"colors\": {\"color4\": \"#777777\"}}",
                 default_palette()},
        FileCase{"lone_surrogate_escape", R"({"colors": {"color4": "\ud800"}})",
                 default_palette()}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(LoadPalette, MissingOrUnreadableFileGivesTheBuiltInPalette) {
  const CacheDir cache;
  EXPECT_EQ(load_palette(), default_palette());
  std::filesystem::create_directories(cache.file_path());  // a directory opens, but won't read
  EXPECT_EQ(load_palette(), default_palette());
}

// Both texts have the same path and length, so a result remembered by either would fail the second
// check.
TEST(LoadPalette, ReadsTheFileAgainOnEveryCall) {
  const CacheDir cache;
  cache.write(R"({"colors": {"color4": "#111111"}})");
  EXPECT_EQ(load_palette().accent, "#111111");
  cache.write(R"({"colors": {"color4": "#222222"}})");
  EXPECT_EQ(load_palette().accent, "#222222");
}

// The paths are only put together as text, so neither has to exist; a trailing slash on the base
// is not doubled.
TEST(WalColors, PathBelowTheCacheDirectory) {
  EXPECT_EQ(wal_colors_path("/home/u/.cache/"), "/home/u/.cache/wal/colors.json");
  EXPECT_EQ(wal_colors_path(std::nullopt), "~/.cache/wal/colors.json");
}

// Neither "color0" nor "x" fills a palette slot, and "y" is no colour: the parser passes on
// whatever names and strings it finds.
TEST(WalColors, KeepsEveryNameOfTheMap) {
  const auto parsed = parse_wal_colors(R"({"colors": {"color0": "#000000", "x": "y"}})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->colors,
            (std::map<std::string, std::string>{{"color0", "#000000"}, {"x", "y"}}));
}

}  // namespace
}  // namespace tesk
