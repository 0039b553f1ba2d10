// Whether a click on the overlay window landed outside the panel, which closes the picker.
#pragma once

namespace teskpick {

// The panel box's bounds in the window's coordinates, as the toolkit computes them.
struct PanelBounds {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Points exactly on the panel's edge count as inside.
bool press_is_outside(const PanelBounds& panel, double x, double y);

}  // namespace teskpick
