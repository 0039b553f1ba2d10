// The ten colours both stylesheets are generated from: four fixed neutrals and six
// accents that follow the user's `wal` colour scheme.
#pragma once

#include <string>

#include "wal_colors.hpp"

namespace tesk {

// Colour texts, written into the stylesheets as they are.
struct Palette {
  std::string bg;
  std::string fg;
  std::string surface;
  std::string red;
  std::string green;
  std::string yellow;
  std::string accent;
  std::string pink;
  std::string teal;
  std::string overlay;

  bool operator==(const Palette&) const = default;
};

// The built-in colours.
Palette default_palette();

// The built-in palette with "color1" to "color6" of the scheme, where present, as
// red, green, yellow, accent, pink and teal. The texts are copied unchecked.
Palette palette_from(const WalColors& scheme);

// The palette of the user's current colour scheme, read afresh on every call; the
// built-in palette when the scheme file is missing or unusable.
Palette load_palette();

}  // namespace tesk
