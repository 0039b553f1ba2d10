// The `wal` colour scheme (wal/colors.json), written by another program, and the palette
// and stylesheet made from the colour texts it holds.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "color.hpp"
#include "fuzz_support.hpp"
#include "palette.hpp"
#include "theme_stylesheet.hpp"
#include "utf8.hpp"
#include "wal_colors.hpp"

namespace {

void check_color_operations(std::string_view color) {
  const float luminance = tesk::relative_luminance(color);
  FUZZ_CHECK(luminance >= 0.0f && luminance <= 1.0001f);
  const auto ink = tesk::on_color(color);
  FUZZ_CHECK(ink == "#11111b" || ink == "#f5f5f5");
  const std::string rgba = tesk::rgba(color, 0.85f);
  FUZZ_CHECK(rgba.starts_with("rgba(") && rgba.ends_with(", 0.85)"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz_support::bytes_of(data, size);
  const auto scheme = tesk::parse_wal_colors(bytes);
  if (!scheme) return 0;
  // Nothing but JSON text, which is UTF-8 and holds no NUL byte.
  FUZZ_CHECK(tesk::is_valid_utf8(bytes) && !bytes.contains('\0'));

  nlohmann::json colors = nlohmann::json::object();
  for (const auto& [name, value] : scheme->colors) {
    FUZZ_CHECK(tesk::is_valid_utf8(name) && tesk::is_valid_utf8(value));
    colors[name] = value;
  }
  // The scheme written out again as the tool writes it reads back the same.
  const auto again = tesk::parse_wal_colors(nlohmann::json{{"colors", colors}}.dump(4));
  FUZZ_CHECK(again == scheme);

  const tesk::Palette palette = tesk::palette_from(*scheme);
  for (const auto* color : {&palette.red, &palette.green, &palette.yellow, &palette.accent,
                            &palette.pink, &palette.teal}) {
    check_color_operations(*color);
  }
  const std::string stylesheet = tesk::theme_stylesheet(palette);
  FUZZ_CHECK(tesk::is_valid_utf8(stylesheet));
  FUZZ_CHECK(stylesheet.find("@define-color accent " + palette.accent + ";\n") !=
             std::string::npos);
  return 0;
}
