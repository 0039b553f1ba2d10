// The picker's own stylesheet, installed on top of the shared theme: a transparent
// overlay window and the panel, rows, chips and search entry, coloured from the palette.
#pragma once

#include <string>

#include "palette.hpp"
#include "thumbnail_geometry.hpp"  // kThumbnailBox, the box of a row's picture

namespace teskpick {

// The rules as one line of text, with fixed sizes and the palette's colours.
std::string panel_stylesheet(const tesk::Palette& palette);

// The panel stylesheet of the user's current colour scheme, loaded afresh on every call:
// the generator to hand to the theme library, which reruns it when the theme changes.
std::string current_panel_stylesheet();

}  // namespace teskpick
