#include "palette.hpp"

#include <string_view>

namespace tesk {
namespace {

void take(const WalColors& scheme, std::string_view name, std::string& slot) {
  if (const auto found = scheme.colors.find(std::string(name)); found != scheme.colors.end()) {
    slot = found->second;
  }
}

}  // namespace

Palette default_palette() {
  return {
      .bg = "#0c0c0c",
      .fg = "#e8e8e8",
      .surface = "#1a1a1a",
      .red = "#b98749",
      .green = "#cd9450",
      .yellow = "#e3a85c",
      .accent = "#eab672",
      .pink = "#f6c477",
      .teal = "#eabe82",
      .overlay = "#d8d8d8",
  };
}

Palette palette_from(const WalColors& scheme) {
  Palette palette = default_palette();
  take(scheme, "color1", palette.red);
  take(scheme, "color2", palette.green);
  take(scheme, "color3", palette.yellow);
  take(scheme, "color4", palette.accent);
  take(scheme, "color5", palette.pink);
  take(scheme, "color6", palette.teal);
  return palette;
}

Palette load_palette() {
  const auto scheme = read_wal_colors();
  return scheme ? palette_from(*scheme) : default_palette();
}

}  // namespace tesk
