#include "paste_keymap.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace teskpick {
namespace {

// A keymap as a compositor hands it out: compiled from the RMLVO names a user configures
// (with the system's xkb-data), written out as text.
std::string keymap_text(const char* layout, const char* variant) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = written;
    std::free(written);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return text;
}

// What a client that receives this keymap sees for the key with the chord's modifiers
// held: the keysym that its shortcuts are matched against.
xkb_keysym_t keysym_with(const PasteKeymap& made, bool shift) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  xkb_keymap* keymap = xkb_keymap_new_from_string(
      context, made.text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_keysym_t sym = XKB_KEY_NoSymbol;
  if (keymap != nullptr) {
    xkb_state* state = xkb_state_new(keymap);
    const std::uint32_t mods = made.key.control_mask | (shift ? made.key.shift_mask : 0);
    xkb_state_update_mask(state, mods, 0, 0, 0, 0, made.key.group);
    sym = xkb_state_key_get_one_sym(state, made.key.keycode + 8);
    const bool control_active =
        xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) == 1;
    if (!control_active) sym = XKB_KEY_NoSymbol;
    xkb_state_unref(state);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return sym;
}

struct LayoutCase {
  const char* name;
  const char* layout;
  const char* variant;
  std::uint32_t active_group;
  std::uint32_t keycode;  // evdev: 47 is KEY_V, 52 KEY_DOT
  std::uint32_t group;
  bool own;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class PasteKeymapLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(PasteKeymapLayouts, FindsTheKeyThatGivesV) {
  const LayoutCase& c = GetParam();
  const std::string seat = keymap_text(c.layout, c.variant);
  ASSERT_FALSE(seat.empty()) << "xkb-data has no " << c.layout << " " << c.variant;

  const auto made = paste_keymap_for(seat, c.active_group);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->own, c.own);
  EXPECT_EQ(made->key.keycode, c.keycode);
  EXPECT_EQ(made->key.group, c.group);
  if (c.own) {
    EXPECT_EQ(made->text, minimal_paste_keymap());
  } else {
    EXPECT_EQ(made->text, seat);
  }
  EXPECT_EQ(keysym_with(*made, false), XKB_KEY_v);
  EXPECT_EQ(keysym_with(*made, true), XKB_KEY_V);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PasteKeymapLayouts,
    testing::Values(LayoutCase{"us", "us", "", 0, 47, 0, false},
                    LayoutCase{"de", "de", "", 0, 47, 0, false},
                    LayoutCase{"fr_azerty", "fr", "", 0, 47, 0, false},
                    LayoutCase{"us_dvorak", "us", "dvorak", 0, 52, 0, false},
                    LayoutCase{"us_colemak", "us", "colemak", 0, 47, 0, false},
                    LayoutCase{"ru_alone", "ru", "", 0, 47, 0, true},
                    LayoutCase{"ru_then_us", "ru,us", "", 0, 47, 1, false},
                    // The active layout has no v: the first one that has it.
                    LayoutCase{"us_then_ru_on_ru", "us,ru", "", 1, 47, 0, false},
                    // Both have it: the active one, whose key the user knows.
                    LayoutCase{"us_then_dvorak_on_dvorak", "us,us", ",dvorak", 1, 52, 1, false}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(PasteKeymap, TheCompositorsTerminatingNulIsNotPartOfTheKeymap) {
  const std::string seat = keymap_text("us", "");
  const auto made = paste_keymap_for(seat + std::string(3, '\0'), 0);
  ASSERT_TRUE(made.has_value());
  EXPECT_FALSE(made->own);
  EXPECT_EQ(made->text, seat);
}

TEST(PasteKeymap, TextThatIsNoKeymapGetsTheOwnOne) {
  for (const std::string& garbage :
       {std::string("not a keymap at all {"), std::string(), std::string("\0xkb_keymap {", 13)}) {
    EXPECT_EQ(find_paste_key(garbage), std::nullopt) << garbage;
    const auto made = paste_keymap_for(garbage, 0);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->own);
    EXPECT_EQ(keysym_with(*made, false), XKB_KEY_v);
  }
}

TEST(PasteKeymap, TheOwnKeymapHasVControlAndShift) {
  const auto key = find_paste_key(minimal_paste_keymap());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->keycode, 47u);
  EXPECT_EQ(key->group, 0u);
  EXPECT_NE(key->control_mask, 0u);
  EXPECT_NE(key->shift_mask, 0u);
  EXPECT_NE(key->control_mask, key->shift_mask);
}

TEST(PasteKeymap, AGroupBeyondTheKeymapIsIgnored) {
  const auto key = find_paste_key(keymap_text("us", ""), 7);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->group, 0u);
  EXPECT_EQ(key->keycode, 47u);
}

}  // namespace
}  // namespace teskpick
