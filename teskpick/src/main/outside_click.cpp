#include "outside_click.hpp"

namespace teskpick {

bool press_is_outside(const PanelBounds& panel, double x, double y) {
  // The far edges are summed in float, as the toolkit's rectangles are, so a press the
  // toolkit reports exactly on the edge compares equal to it.
  const float right = panel.x + panel.width;
  const float bottom = panel.y + panel.height;
  return x < panel.x || x > right || y < panel.y || y > bottom;
}

}  // namespace teskpick
