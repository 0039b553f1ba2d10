// The picker's input: search text and chips narrow the list, keys move the selection,
// pick (copy, or copy and paste) or delete the selected entry, clicks pick a row or close
// the picker.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "filter.hpp"
#include "overlay_window.hpp"
#include "panel.hpp"
#include "paste_session.hpp"

namespace teskpick {

// Shows the rows that pass the filter and selects the first of them.
void apply_filter(GtkListBox* list, std::string_view query, Category category);

// Connects every handler, in the order the picker relies on: the chips ("All" first),
// the search entry, then the key controller, the row activation and the outside click.
// Return and a click pick the way `picks` says for the opening of the moment.
void connect_picker_handlers(GtkWindow* window, const Panel& panel, SharedCloseAction close,
                             SharedPickState picks);

// Back to how a picker starts: an empty query, the All chip active (the Pinned chip
// there when a row is pinned), every row passing the filter and the first one selected,
// the list scrolled to its top. Goes through the
// handlers connect_picker_handlers made, as the user's own typing and clicks would.
void reset_filter(const Panel& panel);

// For rows that changed while the panel is shown: the Pinned chip there when a row is
// pinned (All taking over when the last pin went while it was the active one), the rows
// filtered again for the query and chip of the moment, and the first row that passes
// selected. Goes through the handlers, as reset_filter does.
void filter_again(const Panel& panel);

}  // namespace teskpick
