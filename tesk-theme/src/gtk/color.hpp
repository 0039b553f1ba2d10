// Colour texts as the stylesheets use them, and the little arithmetic done on them.
// A colour text is written into CSS as it is; only these operations read its channels,
// and they read whatever they can: a channel that is not two hex digits counts as 0.
#pragma once

#include <string>
#include <string_view>

namespace tesk {

// The WCAG relative luminance of the colour, computed in single precision.
float relative_luminance(std::string_view color);

// The ink that stays legible on the colour: "#11111b" on light colours, "#f5f5f5" on
// dark ones.
std::string_view on_color(std::string_view color);

// "rgba(R, G, B, A)" with the colour's channels in decimal and the alpha in the
// shortest text that reads back as the same float (0.8, 0.85, 1).
std::string rgba(std::string_view color, float alpha);

}  // namespace tesk
