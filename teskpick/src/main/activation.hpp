// What program entry hands to the application's "activate" handler, and the handler.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "clip_entry.hpp"
#include "command_line.hpp"
#include "history_listing.hpp"
#include "overlay_window.hpp"
#include "panel.hpp"
#include "paste_session.hpp"

namespace teskpick {

struct ActivationState {
  History history;
  std::optional<ScreenshotOptions> screenshot;
  PasteOptions paste;
};

// Installs the shared theme and the panel's stylesheet for the display, with their
// watches.
void install_stylesheets();

// The picker's window, not yet shown, holding the panel for `entries` placed as given,
// with every handler connected; leaving it closes or hides it, as `leaves` says. Its
// openings note in `picks` where a paste goes.
struct PickerWindow {
  GtkWindow* window = nullptr;
  Panel panel;
  SharedPickState picks;
};
PickerWindow build_picker(GtkApplication* application, const History& history,
                          const PanelPlacement& placement, CloseAction::Leaves leaves,
                          PasteOptions paste);

// Builds and presents the picker for `application`.
void activate(GtkApplication* application, const ActivationState& state);

}  // namespace teskpick
