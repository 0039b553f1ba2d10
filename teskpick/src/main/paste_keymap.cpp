#include "paste_keymap.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace teskpick {
namespace {

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// XKB keycodes are evdev codes plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// Keymap texts are self-contained: nothing is read from the system's XKB files, and a
// keymap that does not compile is an answer, not something to print.
Context make_context() {
  Context context(xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (context) xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  return context;
}

// Compositors send the text with its terminating NUL, and sometimes padding after it.
std::string_view up_to_nul(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

Keymap compile(xkb_context* context, std::string_view text) {
  text = up_to_nul(text);
  if (text.empty()) return nullptr;
  return Keymap(xkb_keymap_new_from_buffer(context, text.data(), text.size(),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

bool gives_v(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t group) {
  if (group >= xkb_keymap_num_layouts_for_key(keymap, keycode)) return false;
  const xkb_keysym_t* syms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, group, 0, &syms);
  return count == 1 && syms[0] == XKB_KEY_v;
}

std::optional<std::uint32_t> mod_mask(xkb_keymap* keymap, const char* name) {
  const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
  if (index == XKB_MOD_INVALID || index >= 32) return std::nullopt;
  return std::uint32_t{1} << index;
}

std::optional<PasteKey> find_in(xkb_keymap* keymap, std::uint32_t preferred_group) {
  const auto control = mod_mask(keymap, XKB_MOD_NAME_CTRL);
  const auto shift = mod_mask(keymap, XKB_MOD_NAME_SHIFT);
  if (!control || !shift) return std::nullopt;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
  std::vector<xkb_layout_index_t> order;
  if (preferred_group < layouts) order.push_back(preferred_group);
  for (xkb_layout_index_t group = 0; group < layouts; ++group) {
    if (group != preferred_group) order.push_back(group);
  }
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (const xkb_layout_index_t group : order) {
    for (xkb_keycode_t keycode = std::max(first, kEvdevOffset); keycode <= last; ++keycode) {
      if (gives_v(keymap, keycode, group)) {
        return PasteKey{keycode - kEvdevOffset, group, *control, *shift};
      }
    }
  }
  return std::nullopt;
}

constexpr std::string_view kMinimalKeymap = R"(xkb_keymap {
  xkb_keycodes "teskpick-paste" {
    minimum = 8;
    maximum = 255;
    <LFSH> = 50;
    <LCTL> = 37;
    <AB04> = 55;
  };
  xkb_types "teskpick-paste" {
    type "ONE_LEVEL" {
      modifiers = none;
      level_name[Level1] = "Any";
    };
    type "ALPHABETIC" {
      modifiers = Shift+Lock;
      map[Shift] = Level2;
      map[Lock] = Level2;
      level_name[Level1] = "Base";
      level_name[Level2] = "Caps";
    };
  };
  xkb_compatibility "teskpick-paste" {
    interpret Shift_L { action = SetMods(modifiers = Shift); };
    interpret Control_L { action = SetMods(modifiers = Control); };
  };
  xkb_symbols "teskpick-paste" {
    key <LFSH> { type = "ONE_LEVEL", [ Shift_L ] };
    key <LCTL> { type = "ONE_LEVEL", [ Control_L ] };
    key <AB04> { type = "ALPHABETIC", [ v, V ] };
    modifier_map Shift { <LFSH> };
    modifier_map Control { <LCTL> };
  };
};
)";

}  // namespace

std::optional<PasteKey> find_paste_key(std::string_view keymap_text,
                                       std::uint32_t preferred_group) {
  const Context context = make_context();
  if (!context) return std::nullopt;
  const Keymap keymap = compile(context.get(), keymap_text);
  if (!keymap) return std::nullopt;
  return find_in(keymap.get(), preferred_group);
}

std::string_view minimal_paste_keymap() { return kMinimalKeymap; }

std::expected<PasteKeymap, PasteKeymapError> paste_keymap_for(std::string_view seat_keymap,
                                                              std::uint32_t active_group) {
  const Context context = make_context();
  if (!context) return std::unexpected(PasteKeymapError::NoContext);
  if (const Keymap seat = compile(context.get(), seat_keymap)) {
    if (const auto key = find_in(seat.get(), active_group)) {
      return PasteKeymap{std::string(up_to_nul(seat_keymap)), *key, false};
    }
  }
  const Keymap own = compile(context.get(), kMinimalKeymap);
  const auto key = own ? find_in(own.get(), 0) : std::nullopt;
  if (!key) return std::unexpected(PasteKeymapError::OwnKeymapUnusable);
  return PasteKeymap{std::string(kMinimalKeymap), *key, true};
}

}  // namespace teskpick
