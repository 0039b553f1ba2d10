// The family's shared stylesheet, generated from a palette when no theme file is there.
#pragma once

#include <string>

#include "palette.hpp"

namespace tesk {

// Sixteen "@define-color NAME VALUE;" lines: the palette's colours (accent twice, as
// accent and blue) and the inks that go on bg, surface, accent, red and overlay.
std::string color_definitions(const Palette& palette);

// The colour definitions followed by the rules for the standard widgets and the
// family's shared style classes, which name colours only through those definitions.
std::string theme_stylesheet(const Palette& palette);

}  // namespace tesk
